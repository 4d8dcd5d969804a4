"""Every optional row of the four IQ-TREE option sets, switched on with a representative value,
gives an argument vector (`orva_run toolargs iqtree ...`) that the installed iqtree2 runs to the end
(exit 0) on small data: IQ-TREE's example.phy cut to 8 taxa x 200 sites, EMBOSS's aligned globins
for protein. Rows that only make sense beside another row get that row too (a rate item needs a
model, UFBoot parameters need ultrafast bootstrap); "-n 0" keeps tree searches short and a small
-mset keeps model selections short. The two partition rows, "Partition Type" and -bspec, need a
partition file that a local run is not given: switched on they must add nothing. Rows are read from the shipped default sets, so a new optional row fails
here until it has a value."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import failures, finish, phylip_text, run  # noqa: E402

SOURCE = os.environ.get("ORVA_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
IQTREE = shutil.which("iqtree2")
PHY = "/usr/share/doc/iqtree/examples/example.phy"
MSF = "/usr/share/EMBOSS/test/data/globins.msf"
ITERS = "Number of iterations to stop (-n)"
UFBOOT = [("Bootstrap Type", "bb"), ("Specify number of bootstrap replicates (<=1000)", "1000")]

# Row -> (value, companion rows with their values); the companions are switched on as well.
TREE_VALUES = {
    "Redo analysis and overwrite all output files (-redo)": ("Yes", []),
    "Use a NJ Starting Tree": ("Yes", []),
    "Use a Random starting tree (-t RANDOM)": ("Yes", []),
    "Specify an outgroup (-o)": ("{first}", []),
    "Specify the prefix for output files (-pre)": ("run2", []),
    "Specify a seed for the run (-seed)": ("5", []),
    "Specify number of quartets (-lmap)": ("20", []),
    "Specify a DNA model (-m)": ("HKY", []),
    "Specify a Protein model (-m)": ("LG", []),
    "Specify model frequency": ("+F", ["{model}"]),
    "Specify rate heterogeneity": ("+I+G", ["{model}"]),
    "Correct for Ascertainment bias (+ASC)": ("Yes", ["{model}"]),
    "Specify the Gamma shape parameter (-a)": ("0.5", ["{model}", ("Specify rate heterogeneity", "+G")]),
    "Perform the median approximation for Gamma rate heterogeneity (-gmedian)":
        ("Yes", ["{model}", ("Specify rate heterogeneity", "+G")]),
    "Specify the proportion of invariable sites": ("0.2", ["{model}", ("Specify rate heterogeneity", "+I")]),
    "Perform more thorough estimation for +I+G model parameters (--opt-gamma-inv)":
        ("Yes", ["{model}", ("Specify rate heterogeneity", "+I+G")]),
    "Write per-site rates to .rate file (-wsr)": ("Yes", ["{model}", ("Specify rate heterogeneity", "+G")]),
    "Specify number of initial parsimony trees (-ninit)": ("5", []),
    "Specify number of top initial parsimony trees (-ntop)": ("3", []),
    "Number of trees in the candidate set to maintain (-nbest)": ("3", []),
    "Number of unsuccessful iterations to stop (-nstop)": ("10", []),
    ITERS: ("0", []),
    "SPR radius for the initial search (-sprrad)": ("3", []),
    "Turn on more thorough and slower NNI search (-allnni)": ("Yes", []),
    "Avoid computing ML pairwise distances and BIONJ tree (-djc)": ("Yes", []),
    "Specify number of bootstrap replicates (<=1000)": ("2", [("Bootstrap Type", "b")]),
    "Minimum correlation coefficient for UFBoot convergence criterion (-bcor)": ("0.95", UFBOOT),
    "Iteration interval checking for UFBoot convergence (-nstep)": ("50", UFBOOT),
    "Specify the epsilon for breaking ties (-beps)": ("0.5", UFBOOT),
}
MODEL_VALUES = {
    "Redo analysis and overwrite all output files (-redo)": ("Yes", []),
    "Use a NJ Starting Tree": ("Yes", []),
    "Specify the prefix for output files (-pre)": ("run2", []),
    "Specify a seed for the run (-seed)": ("5", []),
    "Test for the best model (-m TEST)": ("TESTONLY", []),
    "Specify the percentage for relaxed clustering algorithm (-rcluster)": ("10", []),
    "Specify names of the base models or program (-mset)": ("{mset}", []),
    "Specify nuclear, mitochondrial, chloroplast or viral (-msub)": ("Mitochondrial", []),
    "Specify a comma-separated list of frequency types for model selection (-mfreq)": ("{mfreq}", []),
    "Specify a comma-separated list of rate heterogeneity types for model selection (-mrate)": ("E,G", []),
    "Specify either AIC, AICc or BIC for the optimality criterion (-merit)": ("AIC", []),
    "Turn on full tree search for each model considered, to obtain more accurate result. (-mtree)": ("Yes", []),
    "Specify a comma-separated list of mixture models to additionally consider for model selection. (-madd)":
        ("{madd}", []),
    "Perform the median approximation for Gamma rate heterogeneity (-gmedian)": ("Yes", []),
}
SETS = [
    # (file, runner data type, purpose, alignment, model row, model-selection fillers)
    ("iqtree_DNA_tree_inference", "nucleotide", "tree", "aln.phy", ("Specify a DNA model (-m)", "HKY"),
     {"mset": ""}),
    ("iqtree_amino_tree_inference", "protein", "tree", "globins.msf", ("Specify a Protein model (-m)", "WAG"),
     {"mset": ""}),
    ("iqtree_DNA_model_selection", "nucleotide", "model", "aln.phy", None,
     {"mset": "JC,HKY", "mfreq": "F,FQ", "madd": "GTR+G"}),
    ("iqtree_amino_model_selection", "protein", "model", "globins.msf", None,
     {"mset": "LG,WAG", "mfreq": "F,FO", "madd": "LG4M"}),
]


def phylip_rows(rows, variable_only=False):
    if variable_only:
        keep = [i for i in range(len(rows[0][1])) if len({s[i].upper() for _, s in rows} - {"-", "N", "?", "X"}) > 1]
        rows = [(n, "".join(s[i] for i in keep)) for n, s in rows]
    return phylip_text(rows)


def example_rows(taxa=8, sites=200):
    with open(PHY) as f:
        f.readline()
        rows = [line.split() for line in f if line.strip()][:taxa]
    return [(n, s[:sites]) for n, s in rows]


def globin_rows():
    from Bio import AlignIO
    return [(r.id, str(r.seq).replace(".", "-").replace("~", "-")) for r in AlignIO.read(MSF, "msf")]


def optional_rows(set_name):
    with open(os.path.join(SOURCE, "resources/Private/json", set_name + ".json")) as f:
        d = json.load(f)
    return [d["FSettings-%d" % i]["FName"] for i in range(d["Count"]) if d["FSettings-%d" % i].get("FIsOptional")]


TEST = "Test for the best model (-m TEST)"
MRATE = "Specify a comma-separated list of rate heterogeneity types for model selection (-mrate)"
MTREE = "Turn on full tree search for each model considered, to obtain more accurate result. (-mtree)"
# Rows that need a partition file: switched on (with their companions) they must add nothing.
SILENT = {"Partition Type": [],
          "Resampling strategies for partitioned analysis (-bspec)": [("Bootstrap Type", "b"),
              ("Specify number of bootstrap replicates (<=1000)", "2")]}
MSUB = "Specify nuclear, mitochondrial, chloroplast or viral (-msub)"
MSET = "Specify names of the base models or program (-mset)"


def edits_for(pairs, optional):
    """Name=Value edits; an optional row is first switched on ("Name=-" clears its tick)."""
    out = []
    for row, value in pairs:
        out += ([row + "=-"] if row in optional else []) + [row + "=" + value]
    return out


def run_iqtree(args, alignment_name, alignment_text, label):
    folder = tempfile.mkdtemp(prefix="orva_iqtree_")
    try:
        if alignment_text is None:
            shutil.copy(MSF, os.path.join(folder, alignment_name))
        else:
            with open(os.path.join(folder, alignment_name), "w") as f:
                f.write(alignment_text)
        start = time.time()
        r = subprocess.run([IQTREE, "-s", alignment_name, "-nt", "1", *args], cwd=folder, capture_output=True,
                           text=True, timeout=300)
        if os.environ.get("ORVA_PEER_TIMES"):
            print("%6.2f s  %s" % (time.time() - start, label))
        if r.returncode != 0:
            failures.append("%s: iqtree2 %s exit %d: %s" % (label, " ".join(args), r.returncode, r.stdout[-600:]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def toolargs_batch(calls):
    """The vectors (or None for a refusal, which is counted) of many toolargs calls in one runner start."""
    batch = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    with batch:
        for call in calls:
            batch.write("\t".join(call) + "\n")
    try:
        text = run("toolargs", "--batch", batch.name)
    finally:
        os.unlink(batch.name)
    blocks = text.split("--\n")[:-1]
    if len(blocks) != len(calls):
        failures.append("toolargs --batch answered %d of %d calls" % (len(blocks), len(calls)))
        return [None] * len(calls)
    out = []
    for call, block in zip(calls, blocks):
        lines = block.split("\n")[:-1]
        if lines and lines[0].startswith("! "):
            failures.append("toolargs %s: %s" % (" ".join(call), lines[0][2:]))
            out.append(None)
        else:
            out.append(lines)
    return out


def main():
    if IQTREE is None or not os.path.exists(PHY) or not os.path.exists(MSF):
        print("iqtree2, example.phy or globins.msf missing: skipped")
        return
    dna = example_rows()
    texts = {"aln.phy": (phylip_rows(dna), phylip_rows(dna, True)),
             "globins.msf": (None, phylip_rows(globin_rows(), True))}
    first = {"aln.phy": dna[0][0], "globins.msf": "HBB_HUMAN"}
    calls, jobs, silent = [], [], []
    for set_name, datatype, purpose, alignment, model, fill in SETS:
        values = TREE_VALUES if purpose == "tree" else MODEL_VALUES
        rows = optional_rows(set_name)
        head = ["iqtree", datatype, purpose]
        for row in rows:
            label = "%s: %s" % (set_name, row)
            if row in SILENT:
                # Needs a partition file, which the local run is not given: nothing is sent.
                calls.append(head + edits_for(SILENT[row], set(rows)))
                calls.append(head + edits_for(SILENT[row] + [(row, "-spp" if row == "Partition Type" else "GENE")],
                                              set(rows)))
                silent.append((label, len(calls) - 2, len(calls) - 1))
                continue
            if row not in values:
                failures.append(label + ": no representative value in this peer")
                continue
            value, companions = values[row]
            pairs = [model if c == "{model}" else c for c in companions]
            pairs.append((row, value.format(first=first[alignment], **fill)))
            if purpose == "tree":
                # one model (else iqtree2 first selects among all of them) and, but for ultrafast
                # bootstrap (which iqtree2 refuses with -n 0), no search iterations
                if not any(p[0] == model[0] for p in pairs) and row != model[0]:
                    pairs.insert(0, model)
                if row != ITERS and UFBOOT[0] not in pairs:
                    pairs.insert(0, (ITERS, "0"))
            else:
                # few candidate models: a small set, rate types E and G
                if row != TEST:
                    pairs.insert(0, (TEST, "TESTONLY"))
                if row != MSET:
                    # mitochondrial models for -msub, which leaves out the others
                    pairs.insert(1, (MSET, "mtREV,mtMAM" if row == MSUB else fill["mset"]))
                if row != MRATE:
                    pairs.insert(2, (MRATE, "E" if row == MTREE else "E,G"))
            calls.append(head + edits_for(pairs, set(rows)))
            ascertainment = row == "Correct for Ascertainment bias (+ASC)"
            jobs.append((len(calls) - 1, label, "var.phy" if ascertainment else alignment,
                         texts[alignment][1 if ascertainment else 0]))
    vectors = toolargs_batch(calls)
    for label, base, index in silent:
        if vectors[index] is not None and vectors[index] != vectors[base]:
            failures.append(label + ": sends %s locally" % vectors[index])
    runs = 0
    for index, label, name, text in jobs:
        if vectors[index] is not None:
            run_iqtree(vectors[index], name, text, label)
            runs += 1
    print("%d iqtree2 runs" % runs)


if __name__ == "__main__":
    main()
    finish("every optional IQ-TREE row runs with iqtree2")
