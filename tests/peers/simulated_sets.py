"""Sequence sets the peers and the journeys share, made without the runner: FASTA read as the
peers read it, and proteins evolved from EMBOSS's globins."""
import random

GLOBINS = "/usr/share/EMBOSS/test/data/globins.fasta"


def read_fasta(path):
    """[name, sequence] of each record: the header's first word, the lines joined."""
    rows = []
    for line in open(path):
        line = line.rstrip("\r\n")
        if line.startswith(">"):
            rows.append([line[1:].split()[0] if line[1:].split() else "", ""])
        elif rows:
            rows[-1][1] += line.strip()
    return rows


def simulated_protein(count, seed, twins=0.0):
    """Count proteins evolved along a random tree from EMBOSS's globins joined end to end
    (substitutions and indels of 1..4 residues); a share Twins of the children is left identical to
    its parent."""
    root = "".join(s for _, s in read_fasta(GLOBINS)[:2]).upper()
    rng = random.Random(seed)
    letters = "ACDEFGHIKLMNPQRSTVWY"

    def evolve(seq, t):
        if rng.random() < twins:
            return seq
        seq = list(seq)
        for _ in range(int(len(seq) * t)):
            seq[rng.randrange(len(seq))] = rng.choice(letters)
        for _ in range(int(len(seq) * t / 8)):
            p = rng.randrange(len(seq))
            k = rng.randint(1, 4)
            if rng.random() < 0.5:
                del seq[p:p + k]
            else:
                seq[p:p] = [rng.choice(letters) for _ in range(k)]
        return "".join(seq)

    leaves = [root]
    while len(leaves) < count:
        a = leaves.pop(rng.randrange(len(leaves)))
        leaves += [evolve(a, rng.uniform(0.03, 0.12)), evolve(a, rng.uniform(0.03, 0.12))]
    return [(f"p{i + 1}", s) for i, s in enumerate(leaves)]
