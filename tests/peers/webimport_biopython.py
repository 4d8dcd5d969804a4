#!/usr/bin/python3
"""Sequences of a web page or file imported into the alignment explorer, against Biopython.

GenBank text written by Biopython (SeqIO.write) from phangorn's woodmouse alignment and from 40
pieces of phangorn's chloroplast proteins, with source and gene qualifiers (organism, strain, host,
serotype, gene, allele), GI numbers on some records and a few records without ORIGIN, goes through
`orva_run webimport` as a browser page's text would:
- the residues and the record count equal SeqIO.parse(..., "genbank") (records without sequence
  are skipped);
- for six choice sets, with and without the genus initial, the names equal those composed here
  from Biopython's fields by the name page's rule: the first record takes the label, every other
  one the four chosen values joined by blanks, unless all four are empty (then its full header);
- the data type is 2 for woodmouse and 3 for the proteins;
- FASTA text with "External link" lines gives the names (whole header lines) and residues of
  SeqIO.parse(..., "fasta") on the text without those lines;
- --page gives the preset script: every field of the first record as a script string literal,
  so quotes, backslashes and "</script>" stay text.
"""
import io
import json
import os
import subprocess
import sys

from Bio import SeqIO
from Bio.Seq import Seq
from Bio.SeqFeature import FeatureLocation, SeqFeature
from Bio.SeqRecord import SeqRecord

from orva_peer_helpers import ORVA_RUN, RSCRIPT, check, failures, orva, work_folder

WOODMOUSE = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta"

SPECIES = ["Apodemus sylvaticus", "Apodemus", "Apodemus flavicollis", "Mus musculus domesticus"]
STRAINS = ["C57", "", "wild-12", "Lab \"A\""]
# A host long enough that Biopython wraps its qualifier onto a second line.
HOSTS = ["", "Homo sapiens", "Bos taurus taurus from a farm somewhere in the north of the country near the coast", ""]
SEROTYPES = ["", "II", "", "IV"]
GENES = ["cytb", "cytb", "", "ND2"]
ALLELES = ["a1", "", "b</script>", ""]


def records(rows, molecule):
    """SeqRecords with varied annotations; every third record has a GI number."""
    out = []
    for i, (name, seq) in enumerate(rows):
        k = i % 4
        rec = SeqRecord(Seq(seq.replace("-", "").replace("?", "")), id=f"AB{100000 + i}.1", name=f"AB{100000 + i}",
                        description=f"{SPECIES[k]} {name} sequence {i}")
        rec.annotations["molecule_type"] = molecule
        rec.annotations["organism"] = SPECIES[k]
        if i % 3 == 0:
            rec.annotations["gi"] = str(5000 + i)
        source = {"organism": [SPECIES[k]]}
        for key, values in (("strain", STRAINS), ("host", HOSTS), ("serotype", SEROTYPES)):
            if values[k]:
                source[key] = [values[k]]
        rec.features.append(SeqFeature(FeatureLocation(0, len(rec.seq)), type="source", qualifiers=source))
        if GENES[k]:
            gene = {"gene": [GENES[k]]}
            if ALLELES[k]:
                gene["allele"] = [ALLELES[k]]
            rec.features.append(SeqFeature(FeatureLocation(0, len(rec.seq)), type="gene", qualifiers=gene))
        out.append(rec)
    return out


def without_origin(text, which):
    """The GenBank text with the sequence of the records at the indices Which cut out."""
    out, index, skipping = [], 0, False
    for line in text.splitlines():
        if line.startswith("ORIGIN") and index in which:
            skipping = True
        if line == "//":
            skipping = False
            index += 1
        if not skipping:
            out.append(line)
    return "\n".join(out) + "\n"


def fields(rec):
    """The record's name-page fields as Biopython reads them."""
    source = next((f for f in rec.features if f.type == "source"), None)
    gene = next((f for f in rec.features if f.type == "gene"), None)

    def q(feature, key):
        return feature.qualifiers.get(key, [""])[0] if feature is not None else ""

    return {"species": q(source, "organism"), "subspecies": "", "strain": q(source, "strain"),
            "host": q(source, "host"), "senotype": q(source, "serotype"), "gene": q(gene, "gene"),
            "allele": q(gene, "allele"), "uids": rec.annotations.get("gi", "")}


def compose(recs, choices, use_initial, label):
    names = []
    for i, rec in enumerate(recs):
        f = fields(rec)
        sp = f["species"]
        if use_initial and sp.strip():
            f["species"] = sp[0] + "." + (sp[sp.index(" "):] if " " in sp else sp)
        value = lambda c: "" if c == "empty" else f.get(c, c)
        name = " ".join(value(c) for c in choices)
        if i == 0:
            names.append(label)
        elif name and name != "   ":
            names.append(name)
        else:
            names.append(rec.description + ".")  # the DEFINITION line as written
    return names


def imported(path, *flags):
    r = orva("webimport", path, *flags, timeout=120)
    if r.returncode != 0:
        failures.append(f"webimport {path} {' '.join(flags)}: {r.stderr.strip()}")
        return None, []
    # Read by hand: names keep their trailing blanks, which a FASTA reader would drop.
    lines = r.stdout.split("\n")
    rows = [(lines[i][1:], lines[i + 1]) for i in range(1, len(lines) - 1, 2) if lines[i].startswith(">")]
    return int(lines[0]), rows


def protein_rows(folder):
    fasta = os.path.join(folder, "chloroplast.fas")
    subprocess.run([RSCRIPT, "--vanilla", "-e",
                    f'suppressMessages(library(phangorn)); data(chloroplast); write.phyDat(chloroplast, "{fasta}", format = "fasta")'],
                   check=True, capture_output=True)
    taxa = [(r.id, str(r.seq)) for r in SeqIO.parse(fasta, "fasta")]
    rows = []
    for i in range(40):
        name, seq = taxa[i % len(taxa)]
        start = (i // len(taxa)) * 700
        rows.append((f"{name}_{i}", seq[start:start + 700]))
    return rows


def main():
    folder = work_folder("webimport_")
    woodmouse = [(r.id, str(r.seq)) for r in SeqIO.parse(WOODMOUSE, "fasta")]
    sets = [("woodmouse", records(woodmouse, "DNA"), {2, 7}, 2),
            ("chloroplast", records(protein_rows(folder), "protein"), {5}, 3)]
    choice_sets = [["species", "strain", "empty", "empty"], ["species", "gene", "allele", "uids"],
                   ["host", "senotype", "species", "strain"], ["empty", "empty", "empty", "empty"],
                   ["gene", "species", "empty", "host"], ["strain", "empty", "uids", "species"]]
    for label, recs, cut, datatype in sets:
        buffer = io.StringIO()
        SeqIO.write(recs, buffer, "genbank")
        text = without_origin(buffer.getvalue(), cut)
        path = os.path.join(folder, f"{label}.gb")
        with open(path, "w") as out:
            out.write(text)
        # Biopython reads the records as written (it refuses features that end without ORIGIN); the
        # records whose sequence was cut are the ones the import must skip.
        parsed = list(SeqIO.parse(io.StringIO(buffer.getvalue()), "genbank"))
        check(len(parsed) == len(recs), f"{label}: Biopython reads {len(parsed)} of {len(recs)} records")
        kept = [rec for i, rec in enumerate(parsed) if i not in cut]
        for n, choices in enumerate(choice_sets):
            initial = n % 2 == 0
            got_type, rows = imported(path, "--choices", ",".join(choices), "--use-initial",
                                      "true" if initial else "false", "--label", f"Label {n}")
            check(got_type == datatype, f"{label}: data type {got_type}, expected {datatype}")
            check([s for _, s in rows] == [str(rec.seq) for rec in kept], f"{label}: residues of {len(rows)} records")
            want = compose(kept, choices, initial, f"Label {n}")
            got = [name for name, _ in rows]
            if got != want:
                diff = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
                failures.append(f"{label} {choices} initial={initial}: name {diff} {got[diff:diff + 1]} != {want[diff:diff + 1]}")
        # The preset script carries the first record's fields as script strings.
        page = orva("webimport", path, "--page")
        first = fields(kept[0])
        for key in ("species", "strain", "host", "allele"):
            literal = json.dumps(first[key], ensure_ascii=False).replace("<", "\\u003c")
            check(f'{{id:"{key}",text:{literal}}}' in page.stdout, f"{label}: --page presets {key} as {literal}")
        check("</script>" not in page.stdout, f"{label}: no raw </script> in the preset script")

    # FASTA with "External link" lines
    buffer = io.StringIO()
    SeqIO.write([SeqRecord(Seq(s), id=n, description=f"{n} mitochondrion cytb") for n, s in woodmouse], buffer, "fasta")
    clean = buffer.getvalue()
    linked = clean.replace("\n>", "\nExternal link to the record\n>").replace(">", "  >", 3)
    path = os.path.join(folder, "woodmouse_links.txt")
    with open(path, "w") as out:
        out.write(linked)
    want = [(r.description, str(r.seq)) for r in SeqIO.parse(io.StringIO(clean), "fasta")]
    got_type, rows = imported(path)
    check(got_type == 2, f"FASTA: data type {got_type}")
    check(rows == want, f"FASTA: {len(rows)} records as Biopython reads {len(want)}")

    # Nothing to import
    for name, text in (("empty.txt", "   \n"), ("binary.bin", "\x00\x01\x02\xff")):
        p = os.path.join(folder, name)
        with open(p, "w", encoding="latin-1") as out:
            out.write(text)
        r = orva("webimport", p)
        check(r.returncode == 1 and "Unable to find sequence data in the web document" in r.stderr, f"{name} refused")

    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        sys.exit(1)
    print("webimport: all records, names and data types agree")


if __name__ == "__main__":
    main()
