#!/usr/bin/python3
"""Sequencer traces through `orva_run trace` against independent readers and writers.

- EMBOSS's real trace abiview.abi (838 calls, 9,821 samples per channel; FWO_, SMPL, PBAS 1 and 2,
  PLOC 1 and 2, DATA 1-12): the calls equal EMBOSS abiview's -outseq, SeqName is the SMPL text; the
  samples, peaks and calls equal io_lib's convert_trace of the same file to SCF read back with
  scf_dump (io_lib writes '-' for N).
- Our SCF of that trace, unedited and after deletions, an insertion, both masks and a reverse
  complement: scf_dump shows our samples, peaks, calls with their case and clip fields, the file is
  128 + 8 x samples + 12 x bases bytes, convert_trace turns it into ZTR, and our reader reads back
  what was written (SeqName then the new file's name).
- Synthetic ABIF files from trace_abif_writer.py (two SMPL entries, PBAS 1 and PLOC 1 of different
  counts in both orders, a MacBinary header, an inline two-character SMPL, no FWO_): Biopython's
  raw tags agree with what we read.
- Reverse complement of IUPAC calls in both cases equals Biopython's reverse_complement; other
  characters become '?'.
"""
import os
import random
import shutil
import subprocess

from Bio import SeqIO
from Bio.Seq import Seq

from orva_peer_helpers import ORVA_RUN, check, failures, finish, report, work_folder
from trace_abif_writer import chars, pstring, shorts, write_abif

ABIVIEW = "/usr/share/EMBOSS/test/data/abiview.abi"
folder = work_folder("trace_peers")


def trace(*args):
    """Our reading of a trace (after the edits in Args) as a dict of its printed lines."""
    r = subprocess.run([ORVA_RUN, "trace", *args], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"orva_run trace {' '.join(args)}: {r.stderr.strip()[-800:]}")
    out = {}
    for line in r.stdout.splitlines():
        key, _, value = line.partition("\t")
        out[key] = value
    for k in ("NoOfBases", "NoOfSamples", "LeftMask", "RightMask", "MaxSample"):
        out[k] = int(out[k])
    out["PeakPos"] = [int(v) for v in out["PeakPos"].split()] if out["PeakPos"] else []
    for ch in "ACGT":
        out[ch] = [int(v) for v in out[ch].split()] if out[ch] else []
    return out


def scf_dump(path):
    """scf_dump's header fields, calls, peaks and the four channels of an SCF file."""
    text = subprocess.run(["scf_dump", path], capture_output=True, text=True, check=True).stdout
    header, bases, peaks, channels, section = {}, [], [], {c: [] for c in "ACGT"}, None
    for line in text.splitlines():
        if line.startswith("["):
            section = line.strip("[]")
            continue
        if not line.strip():
            continue
        if section == "Header":
            value, _, name = line.partition("#")
            header[name.strip()] = value.strip()
        elif section == "Bases":
            parts = line.split()
            bases.append(parts[0])
            peaks.append(int(parts[1]))
        elif section and section.endswith("_Trace"):
            channels[section[0]].append(int(line.split()[0]))
    return header, "".join(bases), peaks, channels


def as_unsigned(values):
    return [v & 0xFFFF for v in values]


def compare_with_scf(label, ours, path, calls=None):
    header, bases, peaks, channels = scf_dump(path)
    report(bases == (calls if calls is not None else ours["Bases"]), label, "calls")
    report(peaks == ours["PeakPos"], label, "peak positions")
    for ch in "ACGT":
        report(as_unsigned(channels[ch]) == as_unsigned(ours[ch]), label, f"channel {ch}")
    return header


def check_written(label, ours, path):
    """Our SCF file of the trace Ours against scf_dump, convert_trace and our own reader."""
    header = compare_with_scf(label + " (scf_dump)", ours, path)
    report(int(header["bases_left_clip"]) == ours["LeftMask"] and int(header["bases_right_clip"]) == ours["RightMask"],
           label, f"clip fields {header['bases_left_clip']} {header['bases_right_clip']}")
    want = 128 + 8 * ours["NoOfSamples"] + 12 * ours["NoOfBases"]
    report(os.path.getsize(path) == want, label, f"length {os.path.getsize(path)} (want {want})")
    ztr = path + ".ztr"
    with open(path, "rb") as src, open(ztr, "wb") as dst:
        r = subprocess.run(["convert_trace", "-in_format", "scf", "-out_format", "ztr"], stdin=src, stdout=dst,
                           stderr=subprocess.PIPE)
    report(r.returncode == 0 and os.path.getsize(ztr) > 0, label, "convert_trace to ZTR accepts it")
    back = trace(path)
    same = all(back[k] == ours[k] for k in ("NoOfBases", "NoOfSamples", "LeftMask", "RightMask", "MaxSample",
                                             "Bases", "PeakPos", "A", "C", "G", "T"))
    report(same, label, "our reader reads back what was written")
    report(back["SeqName"] == os.path.splitext(os.path.basename(path))[0], label, "SeqName from the new file name")


# --- the real trace -------------------------------------------------------------------------------
ours = trace(ABIVIEW)
report(ours["SeqName"] == "290h11g6h5.q1da", "abiview.abi", f"SeqName {ours['SeqName']!r}")
report(ours["NoOfBases"] == 838 and ours["NoOfSamples"] == 9821, "abiview.abi",
       f"{ours['NoOfBases']} calls, {ours['NoOfSamples']} samples")
seq_file = os.path.join(folder, "abiview.seq")
subprocess.run(["abiview", "-infile", ABIVIEW, "-outseq", seq_file, "-graph", "none", "-auto"], check=True,
               capture_output=True)
emboss_calls = "".join(l.strip() for l in open(seq_file) if not l.startswith(">"))
report(emboss_calls == ours["Bases"], "abiview.abi", "calls equal EMBOSS abiview -outseq")
io_scf = os.path.join(folder, "io_lib.scf")
with open(ABIVIEW, "rb") as src, open(io_scf, "wb") as dst:
    subprocess.run(["convert_trace", "-out_format", "scf"], stdin=src, stdout=dst, check=True)
compare_with_scf("abiview.abi against convert_trace", ours, io_scf, calls=ours["Bases"].replace("N", "-"))

# --- our SCF, unedited and edited ------------------------------------------------------------------
plain = os.path.join(folder, "plain.scf")
written = trace(ABIVIEW, "--scf", plain)
check_written("unedited SCF", written, plain)
edited = os.path.join(folder, "edited.scf")
edits = ["--delete", "100,5", "--delete", "3,1", "--insert", "2000,g", "--mask-left", "24", "--mask-right", "790",
         "--revcomp", "--insert", "501,T", "--scf", edited]
after = trace(ABIVIEW, *edits)
report(after["NoOfBases"] == 838 - 6 + 2, "edited SCF", f"{after['NoOfBases']} calls after the edits")
report(any(c.islower() for c in after["Bases"]), "edited SCF", "an inserted lower-case call is kept")
report(after["LeftMask"] > 0 and after["RightMask"] <= after["NoOfBases"], "edited SCF",
       f"both masks in place ({after['LeftMask']}, {after['RightMask']})")
check_written("edited SCF", after, edited)

# --- synthetic ABIF files against Biopython's raw tags ----------------------------------------------
rng = random.Random(17)


def channel(n):
    return [rng.randint(-200, 3000) for _ in range(n)]


def fixture(name, entries, macbinary=False):
    # Biopython takes its sequence from PBAS 2, which real files carry beside PBAS 1.
    entries = entries + [chars("PBAS", 2, "ACGT")]
    path = os.path.join(folder, name)
    write_abif(path, entries, macbinary)
    if macbinary:
        # Biopython reads no MacBinary header: it gets the same file without one.
        plain_path = path + ".plain.ab1"
        write_abif(plain_path, entries)
        return path, plain_path
    return path, path


def biopython_raw(path):
    with open(path, "rb") as f:
        return SeqIO.read(f, "abi").annotations["abif_raw"]


def check_fixture(label, path, raw_path, order="GATC", expect_name=None):
    raw = biopython_raw(raw_path)
    got = trace(path)
    # The later of PBAS 1 and PLOC 1 in the directory sets the count; the other is cut or padded.
    n = got["NoOfBases"]
    pbas = raw["PBAS1"].decode("latin-1") if isinstance(raw["PBAS1"], bytes) else raw["PBAS1"]
    ploc = list(raw["PLOC1"]) if not isinstance(raw["PLOC1"], int) else [raw["PLOC1"]]
    want_bases = (pbas + "\0" * n)[:n]
    want_peaks = (ploc + [0] * n)[:n]
    report(got["Bases"] == want_bases.rstrip("\0") or got["Bases"] == want_bases, label, "calls equal PBAS1")
    report(got["PeakPos"] == want_peaks, label, "peaks equal PLOC1")
    channels = {c: [0] * got["NoOfSamples"] for c in "ACGT"}
    if order:
        for k, c in enumerate(order):
            channels["T" if c == "U" else c] = list(raw["DATA%d" % (9 + k)])
    for c in "ACGT":
        report(got[c] == channels[c], label, f"channel {c} from DATA and FWO_")
    if expect_name is not None:
        report(got["SeqName"] == expect_name, label, f"SeqName {got['SeqName']!r}")
    return got


calls = "".join(rng.choice("ACGTN") for _ in range(300))
peaks = sorted(rng.sample(range(5, 3995), 300))
data = [channel(4000) for _ in range(4)]
common = [shorts("DATA", 9 + k, data[k]) for k in range(4)]

path, raw_path = fixture("two_names.ab1", [pstring("SMPL", 1, "first"), chars("FWO_", 1, "GATC")] + common +
                         [chars("PBAS", 1, calls), shorts("PLOC", 1, peaks), pstring("SMPL", 2, "second")])
raw = biopython_raw(raw_path)
check_fixture("two SMPL entries", path, raw_path,
              expect_name=raw["SMPL1"].decode() + raw["SMPL2"].decode())

path, raw_path = fixture("pbas_last.ab1", [chars("FWO_", 1, "ACGT"), shorts("PLOC", 1, peaks[:250])] + common +
                         [chars("PBAS", 1, calls)])
got = check_fixture("PLOC 1 (250) before PBAS 1 (300)", path, raw_path, order="ACGT")
report(got["NoOfBases"] == 300, "PLOC 1 before PBAS 1", f"{got['NoOfBases']} calls (the later entry's count)")

path, raw_path = fixture("ploc_last.ab1", [chars("FWO_", 1, "TCAG"), chars("PBAS", 1, calls)] + common +
                         [shorts("PLOC", 1, peaks[:250])])
got = check_fixture("PBAS 1 (300) before PLOC 1 (250)", path, raw_path, order="TCAG")
report(got["NoOfBases"] == 250, "PBAS 1 before PLOC 1", f"{got['NoOfBases']} calls (the later entry's count)")

path, raw_path = fixture("macbinary.ab1", [pstring("SMPL", 1, "mac"), chars("FWO_", 1, "CTGA")] + common +
                         [chars("PBAS", 1, calls), shorts("PLOC", 1, peaks)], macbinary=True)
check_fixture("MacBinary header", path, raw_path, order="CTGA", expect_name="mac")

path, raw_path = fixture("inline_name.ab1", [pstring("SMPL", 1, "ab"), chars("FWO_", 1, "GATC")] + common +
                         [chars("PBAS", 1, calls), shorts("PLOC", 1, peaks)])
check_fixture("inline two-character SMPL", path, raw_path, expect_name="ab")

path, raw_path = fixture("no_order.ab1", [pstring("SMPL", 1, "x")] + common +
                         [chars("PBAS", 1, calls), shorts("PLOC", 1, peaks)])
check_fixture("no FWO_ (channels left empty)", path, raw_path, order="")

# --- reverse complement against Biopython ----------------------------------------------------------
iupac = "ACGTRYKMBVDHNSWacgtrykmbvdhnsw"
mixed = "".join(rng.choice(iupac) for _ in range(400)) + "-X*1" + "".join(rng.choice(iupac) for _ in range(100))
path, _ = fixture("iupac.ab1", [chars("FWO_", 1, "GATC")] + common +
                  [chars("PBAS", 1, mixed), shorts("PLOC", 1, sorted(rng.sample(range(1, 3999), len(mixed))))])
got = trace(path, "--revcomp")
want = "".join(c if c in iupac else "?" for c in str(Seq("".join(c if c in iupac else "N" for c in mixed))
                                                   .reverse_complement()))
want = "".join("?" if mixed[len(mixed) - 1 - i] not in iupac else want[i] for i in range(len(mixed)))
report(got["Bases"] == want, "reverse complement", "calls equal Biopython's reverse_complement ('?' for others)")

finish("trace peers: all agree")
