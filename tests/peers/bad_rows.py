#!/usr/bin/python3
"""Bad input on the runner's verbs, as a table: option rows outside what the analysis preferences
allow (category counts and replicates that once sized storage before their check, gamma shapes,
search levels, retained trees, initial trees, threads), rows given twice, outgroups a timetree
cannot be rooted on, and non-numbers for numeric arguments. Each must end within a second with
exit status 1, a message naming the row (or argument, or outgroup), and a peak memory under
100 MB. Then the smaller cases: an unwritten workbook fails the run, several outgroup taxa after
one --outgroup, a session record written over an old one on a full disk, and SIGTERM removing
the run's temporary folder, also during a MUSCLE run (muscle3 ended and reaped, no copy of the
sequences left).
usage: bad_rows.py (ORVA_RUN in the environment)"""
import glob
import os
import random
import resource
import signal
import subprocess
import time

from orva_peer_helpers import failures, finish, work_folder

ORVA_RUN = os.environ["ORVA_RUN"]
tmp = work_folder("orva_bad_rows_")


def path(name):
    return os.path.join(tmp, name)


TAXA = ["A", "B", "C", "D", "E", "F"]
SEQS = ["ACGTACGTTAGCATCGATCGGATCCATGCAAGT", "ACGTACCTTAGCATCGATCGGATGCATGCAAGT",
        "ACGAACGTTCGCATCGTTCGGATCCATGCTAGT", "ACGAACGTTCGCTTCGTTCGGATCCAAGCTAGA",
        "TCGAACGTTCGGTTCGTTCGCATCCAAGCTAGA", "TCGAACGATCGGTTCGTACGCATCCAAGCTTGA"]
with open(path("six.fas"), "w") as f:
    for name, seq in zip(TAXA, SEQS):
        f.write(f">{name}\n{seq}\n")
with open(path("six.nwk"), "w") as f:
    f.write("((((A:0.1,B:0.1):0.1,C:0.2):0.1,D:0.3):0.1,(E:0.2,F:0.2):0.2);\n")
FAS, NWK = path("six.fas"), path("six.nwk")
GAMMA = "Rates among Sites=Gamma Distributed (G)"
K2G = ["Model/Method=Kimura 2-parameter model", GAMMA]
MP = ["MP Search Method=Subtree-Pruning-Regrafting (SPR)"]


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(args, timeout=30, limit_file=None, env=None):
    """Exit status, standard error, processor seconds (the machine's load does not count) and peak
    memory (MB) of one runner process."""
    def limits():
        if limit_file is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file, limit_file))
    start = cpu_seconds()
    p = subprocess.Popen([ORVA_RUN, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         preexec_fn=limits, env=env)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return None, "timed out", cpu_seconds() - start, 0.0
    seconds = cpu_seconds() - start
    # The children's peak so far; runs are sequential, so a new peak is this run's.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    return p.returncode, err, seconds, peak


# (label, arguments, text the message must hold)
CASES = [
    # gamma categories, on every likelihood verb that takes them
    ("lnl categories", ["lnl", FAS, NWK, GAMMA, "No of Discrete Gamma Categories=2147483647"],
     '"No of Discrete Gamma Categories"'),
    ("mlstart categories", ["mlstart", FAS, GAMMA, "No of Discrete Gamma Categories=100000000"],
     '"No of Discrete Gamma Categories"'),
    ("mlboot categories", ["mlboot", FAS, GAMMA, "No of Discrete Gamma Categories=2147483647"],
     '"No of Discrete Gamma Categories"'),
    ("modeltest categories", ["modeltest", FAS, "No of Discrete Gamma Categories=2147483647"],
     '"No of Discrete Gamma Categories"'),
    ("mltree categories", ["mltree", FAS, GAMMA, "No of Discrete Gamma Categories=1"],
     '"No of Discrete Gamma Categories"'),
    # replicates
    ("mlboot replicates", ["mlboot", FAS, "No. of Bootstrap Replications=1000000000"],
     '"No. of Bootstrap Replications"'),
    ("distance bootstrap replicates", ["tree", FAS, "Test of Phylogeny=Bootstrap method",
                                       "No. of Bootstrap Replications=1000000000"],
     '"No. of Bootstrap Replications"'),
    ("variance replicates", ["distance", FAS, "Variance Estimation Method=Bootstrap method",
                             "No. of Bootstrap Replications=20000"], '"No. of Bootstrap Replications"'),
    # gamma shapes
    *[(f"gamma shape {v}", ["distance", FAS, *K2G, f"Gamma Parameter={v}"], '"Gamma Parameter"')
      for v in ["1e308", "nan", "inf", "0", "-5"]],
    # parsimony search rows
    *[(f"MP Search level {v}", ["parsimony", FAS, *MP, f"MP Search level={v}"], '"MP Search level"')
      for v in ["0", "-7", "1000"]],
    ("MP Search level above 3 for min-mini", ["parsimony", FAS, "MP Search Method=Min-Mini Heuristic",
                                             "MP Search level=4"], '"MP Search level"'),
    *[(f"trees to retain {v}", ["parsimony", FAS, *MP, f"Max No. of Trees to Retain={v}"],
       '"Max No. of Trees to Retain"') for v in ["0", "-1"]],
    *[(f"initial trees {v}", ["parsimony", FAS, *MP, f"No. of Initial Trees (random addition)={v}"],
       '"No. of Initial Trees (random addition)"') for v in ["0", "2e9"]],
    *[(f"threads {v}", ["parsimony", FAS, f"Number of Threads={v}"], '"Number of Threads"') for v in ["0", "-4"]],
    ("threads on mlstart", ["mlstart", FAS, "Number of Threads=0"], '"Number of Threads"'),
    # a row given twice
    ("row given twice", ["distance", FAS, "Model/Method=p-distance", "Model/Method=Kimura 2-parameter model"],
     '"Model/Method" is given twice'),
    # outgroups a timetree cannot be rooted on
    ("blens outgroup of every taxon", ["timetree", "blens", NWK, "--outgroup", *TAXA], "holds every taxon"),
    ("corrtest outgroup of every taxon", ["corrtest", NWK, "--outgroup", *TAXA], "holds every taxon"),
    ("blens outgroup not a clade", ["timetree", "blens", NWK, "--outgroup", "A", "E"], "(A, E) is not a clade"),
    ("corrtest outgroup not a clade", ["corrtest", NWK, "--outgroup", "C", "F"], "(C, F) is not a clade"),
    # numeric arguments of the data verbs
    ("translate code", ["translate", FAS, "abc"], 'CODE needs a whole number, not "abc"'),
    ("motif mismatches", ["motif", FAS, "ACG", "x"], 'MISMATCHES needs a whole number of at least 0, not "x"'),
]

for label, args, text in CASES:
    code, err, seconds, peak = run(args, timeout=10)
    problems = []
    if code != 1:
        problems.append(f"exit status {code}")
    if text not in err:
        problems.append("message without " + repr(text))
    if seconds > 1.0:
        problems.append(f"{seconds:.2f} s")
    if peak > 100:
        problems.append(f"peak memory {peak:.0f} MB")
    if problems:
        failures.append(f"{label}: {', '.join(problems)}: {err.strip()[:300]}")

# Within the limits, the same rows still run (the bounds themselves are allowed).
for label, args in [("categories 16", ["lnl", FAS, NWK, GAMMA, "No of Discrete Gamma Categories=16"]),
                    ("shape 999", ["distance", FAS, *K2G, "Gamma Parameter=999"]),
                    ("several outgroup taxa", ["timetree", "blens", NWK, "--outgroup", "E", "F"])]:
    code, err, _, _ = run(args)
    if code != 0:
        failures.append(f"{label} refused: {err.strip()[:300]}")

# Calibrations are checked on the tree as the analysis roots it: a tree read rooted elsewhere
# takes them as the same tree rooted on its outgroup does.
with open(path("elsewhere.nwk"), "w") as f:
    f.write("(A:0.1,((B:0.1,C:0.2):0.1,(D:0.3,(E:0.2,F:0.2):0.2):0.1):0.1);\n")
with open(path("on_outgroup.nwk"), "w") as f:
    f.write("((D:0.3,(A:0.2,(B:0.1,C:0.2):0.1):0.1):0.1,(E:0.2,F:0.2):0.1);\n")
with open(path("ab.txt"), "w") as f:
    f.write("!MRCA='ab' TaxonA='A' TaxonB='B' MinTime=10 MaxTime=20;\n")
for verb in (["reltime"], ["timetree", "blens"]):
    outs = []
    for tree in ("elsewhere.nwk", "on_outgroup.nwk"):
        r = subprocess.run([ORVA_RUN, *verb, path(tree), "--outgroup", "E", "F", "--calibrations", path("ab.txt")],
                           capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            failures.append(f"{' '.join(verb)} on {tree} with a calibration: {r.stderr.strip()[:300]}")
        outs.append([l for l in r.stdout.splitlines() if l.startswith("TimeFactor")])
    if outs[0] != outs[1]:
        failures.append(f"{' '.join(verb)}: time factors differ with the tree's rooting: {outs}")

# ep: several taxa after one --outgroup, and a workbook that cannot be written fails the run.
with open(path("six_rooted.nwk"), "w") as f:
    f.write("((((A:0.1,B:0.1):0.1,C:0.2):0.1,D:0.3):0.1,(E:0.2,F:0.2):0.2);\n")
code, err, _, _ = run(["ep", FAS, path("six_rooted.nwk"), "--outgroup", "E", "F", "Model/Method=Jukes-Cantor model"])
if code != 0:
    failures.append("ep with two outgroup taxa after one --outgroup: " + err.strip()[:300])
code, err, _, _ = run(["ep", FAS, path("six_rooted.nwk"), "--outgroup", "E", "F", "--xlsx",
                       path("no such folder/ep.xlsx"), "Model/Method=Jukes-Cantor model"])
if code != 1:
    failures.append(f"ep --xlsx into a missing folder: exit status {code}")

# mlsession-save on a full disk (a file-size limit below the record's size): the old record stays.
record = path("old.mls")
code, err, _, _ = run(["mlsession-save", FAS, NWK, record, "Model/Method=Jukes-Cantor model"])
if code != 0:
    failures.append("mlsession-save: " + err.strip()[:300])
else:
    old = open(record, "rb").read()
    code, err, _, _ = run(["mlsession-save", FAS, NWK, record, "Model/Method=Kimura 2-parameter model"],
                          limit_file=len(old) // 2)
    if code != 1:
        failures.append(f"mlsession-save past the file-size limit: exit status {code}")
    if open(record, "rb").read() != old:
        failures.append("mlsession-save past the file-size limit changed the old record")
    if [n for n in os.listdir(tmp) if n.startswith(".old.mls")]:
        failures.append("mlsession-save past the file-size limit left its temporary file")

# SIGTERM during a run: the run's temporary folder goes with it.
own_tmp = path("tmpdir")
os.mkdir(own_tmp)
env = dict(os.environ, TMPDIR=own_tmp)
p = subprocess.Popen([ORVA_RUN, "mlboot", FAS, "No. of Bootstrap Replications=10000", "Number of Threads=1"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
deadline = time.monotonic() + 20
while not glob.glob(os.path.join(own_tmp, "orva_run.*")) and time.monotonic() < deadline and p.poll() is None:
    time.sleep(0.05)
time.sleep(0.3)
p.send_signal(signal.SIGTERM)
try:
    p.communicate(timeout=20)
except subprocess.TimeoutExpired:
    p.kill()
    p.communicate()
if p.returncode != 128 + signal.SIGTERM:
    failures.append(f"mlboot ended by SIGTERM: exit status {p.returncode}")
if os.listdir(own_tmp):
    failures.append(f"SIGTERM left {os.listdir(own_tmp)} in the temporary folder")

# SIGTERM or SIGINT during a MUSCLE run: muscle3 is ended and reaped, and neither the run's
# folder (with the copy of the user's sequences) nor its log stays.
def processes_naming(text):
    """(pid, state) of the processes whose command line holds text, and the zombies named muscle3."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().decode(errors="replace")
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        state = stat[stat.rfind(")") + 2]
        if text in cmd or (state == "Z" and "(muscle3)" in stat):
            found.append((int(pid), state))
    return found


rng = random.Random(7)
base = "".join(rng.choice("ACGT") for _ in range(1500))
with open(path("many.fas"), "w") as f:
    for i in range(120):
        seq = "".join(c if rng.random() > 0.25 else rng.choice("ACGT") for c in base)
        f.write(f">s{i}\n{seq}\n")
for sig in (signal.SIGTERM, signal.SIGINT):
    muscle_tmp = path(f"muscle_tmp_{sig}")
    os.mkdir(muscle_tmp)
    env = dict(os.environ, TMPDIR=muscle_tmp)
    p = subprocess.Popen([ORVA_RUN, "muscle", path("many.fas"), "nucleotide"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env)
    deadline = time.monotonic() + 30
    while not processes_naming(muscle_tmp + "/orva-") and time.monotonic() < deadline and p.poll() is None:
        time.sleep(0.05)
    started = bool(processes_naming(muscle_tmp + "/orva-"))
    time.sleep(0.5)
    p.send_signal(sig)
    try:
        p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
    if not started:
        failures.append(f"muscle run for signal {sig}: muscle3 was never seen running")
    if p.returncode != 128 + sig:
        failures.append(f"muscle run ended by signal {sig}: exit status {p.returncode}")
    deadline = time.monotonic() + 5
    while processes_naming(muscle_tmp) and time.monotonic() < deadline:
        time.sleep(0.05)
    if processes_naming(muscle_tmp):
        failures.append(f"signal {sig} during a muscle run left {processes_naming(muscle_tmp)} behind")
    left = [os.path.join(d, n) for d, folders, files in os.walk(muscle_tmp) for n in folders + files]
    if left:
        failures.append(f"signal {sig} during a muscle run left {left} in the temporary folder")

finish("bad option rows and arguments")
