#!/usr/bin/python3
"""Writes MProteinTables.cpp, the built-in tables of the empirical protein models.

Sources (amino acids in the order A R N D C Q E G H I L K M F P S T W Y V):
  WAG, LG            PAML's dat/wag.dat and dat/lg.dat exchangeabilities as published;
  mtREV24            PAML's dat/mtREV24.dat times 100/19, rounded to integers;
  rtREV              phangorn's extdata/RtREV.dat integers;
  Dayhoff, JTT       PAML's dat/dayhoff.dat and dat/jones.dat exchangeabilities S (used as they
                     are by the rate matrix) and the counts form T = S * pi0_i * pi0_j, unrounded;
  cpREV              the integer rate table below (row = present state, column = next state);
  Poisson            every off-diagonal entry 1.
The built-in frequencies are those stored below, used without renormalisation.

Usage: MakeProteinTables.py [PAML_DAT_DIR [PHANGORN_EXTDATA_DIR]] > MProteinTables.cpp
"""
import sys

# Stored frequencies, columns Dayhoff JTT mtREV24 cpREV rtREV WAG LG Poisson; rows A R N D ... V
STORED_FREQ = [
    [0.0871, 0.0769, 0.072, 0.0756, 0.0646, 0.086628, 0.079066, 0.05],
    [0.0409, 0.0511, 0.019, 0.0621, 0.0453, 0.043972, 0.055941, 0.05],
    [0.0404, 0.0425, 0.039, 0.041, 0.0376, 0.039089, 0.041977, 0.05],
    [0.0469, 0.0513, 0.019, 0.0371, 0.0422, 0.057045, 0.053052, 0.05],
    [0.0335, 0.0203, 0.006, 0.0091, 0.0114, 0.019308, 0.012937, 0.05],
    [0.0383, 0.0411, 0.025, 0.0382, 0.0606, 0.036728, 0.040767, 0.05],
    [0.0495, 0.0618, 0.024, 0.0495, 0.0607, 0.058059, 0.071586, 0.05],
    [0.0886, 0.0747, 0.056, 0.0838, 0.0639, 0.083252, 0.057337, 0.05],
    [0.0336, 0.023, 0.028, 0.0246, 0.0273, 0.024431, 0.022355, 0.05],
    [0.0369, 0.0526, 0.087, 0.0806, 0.0679, 0.048466, 0.062157, 0.05],
    [0.0854, 0.0911, 0.168, 0.1011, 0.1018, 0.086209, 0.099081, 0.05],
    [0.0805, 0.0595, 0.023, 0.0504, 0.0751, 0.062029, 0.0646, 0.05],
    [0.0148, 0.0234, 0.053, 0.022, 0.015, 0.019503, 0.022951, 0.05],
    [0.0398, 0.0405, 0.06, 0.0506, 0.0287, 0.038432, 0.042302, 0.05],
    [0.0507, 0.0505, 0.055, 0.0431, 0.0681, 0.045763, 0.04404, 0.05],
    [0.0696, 0.0682, 0.072, 0.0622, 0.0488, 0.069518, 0.061197, 0.05],
    [0.0585, 0.0585, 0.088, 0.0543, 0.0622, 0.061013, 0.053287, 0.05],
    [0.0105, 0.0143, 0.029, 0.0181, 0.0251, 0.014386, 0.012066, 0.05],
    [0.0299, 0.0323, 0.033, 0.0307, 0.0318, 0.035274, 0.034155, 0.05],
    [0.0647, 0.0664, 0.044, 0.066, 0.0619, 0.070896, 0.069147, 0.05],
]

# cpREV integer rates, row = present state, column = next state
CPREV_RATES = [
    [0, 125, 180, 124, 115, 115, 469, 1061, 31, 228, 380, 227, 78, 66, 402, 2871, 1381, 5, 33, 1211],
    [152, 0, 281, 32, 141, 1265, 150, 389, 335, 209, 391, 4265, 52, 51, 72, 457, 326, 79, 188, 117],
    [332, 426, 0, 3108, 93, 558, 995, 1040, 656, 258, 219, 2310, 26, 94, 143, 2450, 1433, 13, 439, 105],
    [253, 53, 3435, 0, 2, 294, 3459, 689, 156, 17, 20, 400, 19, 22, 140, 699, 277, 6, 164, 94],
    [965, 968, 419, 8, 0, 8, 11, 484, 207, 432, 762, 50, 67, 699, 235, 2742, 597, 150, 854, 741],
    [228, 2059, 600, 286, 2, 0, 2926, 214, 593, 142, 550, 3155, 84, 10, 265, 469, 251, 18, 228, 69],
    [717, 188, 824, 2590, 2, 2255, 0, 605, 77, 228, 159, 2503, 47, 139, 153, 673, 383, 21, 83, 251],
    [958, 288, 508, 305, 52, 97, 357, 0, 9, 62, 39, 253, 8, 24, 24, 816, 96, 28, 6, 115],
    [96, 845, 1091, 235, 76, 919, 154, 31, 0, 44, 128, 296, 4, 123, 125, 360, 35, 23, 1150, 31],
    [214, 161, 131, 7, 48, 67, 140, 64, 13, 0, 3346, 330, 740, 438, 96, 257, 1071, 14, 52, 5981],
    [284, 240, 89, 7, 68, 207, 78, 32, 31, 2667, 0, 209, 566, 1219, 180, 609, 163, 55, 111, 1089],
    [342, 5255, 1878, 294, 9, 2389, 2459, 421, 144, 528, 420, 0, 81, 70, 248, 1024, 945, 3, 145, 312],
    [267, 148, 48, 33, 27, 146, 107, 33, 4, 2707, 2597, 185, 0, 316, 82, 112, 665, 29, 126, 604],
    [99, 63, 76, 16, 125, 8, 136, 40, 60, 698, 2436, 69, 137, 0, 36, 575, 154, 161, 1381, 400],
    [706, 104, 136, 120, 49, 235, 175, 46, 71, 180, 423, 289, 42, 42, 0, 1418, 270, 17, 57, 154],
    [3491, 456, 1614, 416, 400, 287, 535, 1100, 142, 332, 989, 829, 39, 467, 983, 0, 2209, 25, 304, 213],
    [1924, 372, 1081, 189, 99, 176, 349, 149, 15, 1589, 304, 876, 270, 143, 214, 2531, 0, 10, 42, 955],
    [21, 271, 31, 12, 75, 38, 59, 130, 32, 65, 306, 10, 36, 451, 40, 86, 30, 0, 202, 13],
    [82, 381, 586, 199, 252, 284, 135, 17, 922, 138, 367, 238, 90, 2278, 80, 617, 75, 119, 0, 149],
    [1387, 110, 65, 52, 101, 40, 188, 145, 11, 7299, 1668, 238, 201, 307, 101, 201, 785, 3, 69, 0],
]

CLASSES = ["Dayhoff", "JTT", "mtREV24", "cpREV", "rtREV", "WAG", "LG", "Poisson"]


def read_paml(path):
    """The 190 lower-triangle entries of a PAML-style file as a symmetric 20 x 20 table."""
    values = []
    with open(path) as f:
        for token in f.read().split():
            try:
                values.append(float(token))
            except ValueError:
                if values:
                    break
            if len(values) == 190:
                break
    if len(values) != 190:
        sys.exit(f"{path}: expected 190 exchangeabilities, found {len(values)}")
    s = [[0.0] * 20 for _ in range(20)]
    k = 0
    for i in range(1, 20):
        for j in range(i):
            s[i][j] = s[j][i] = values[k]
            k += 1
    return s


def table_text(name, t):
    rows = ",\n".join("    {" + ", ".join(repr(float(v)) for v in row) + "}" for row in t)
    return f"const double {name}[20][20] = {{\n{rows}}};\n"


def main():
    paml = sys.argv[1] if len(sys.argv) > 1 else "/usr/lib/paml/data/dat"
    phangorn = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/R/site-library/phangorn/extdata"
    freq = {c: [STORED_FREQ[a][k] for a in range(20)] for k, c in enumerate(CLASSES)}
    mt = read_paml(f"{paml}/mtREV24.dat")
    exch = {
        "WAG": read_paml(f"{paml}/wag.dat"),
        "LG": read_paml(f"{paml}/lg.dat"),
        "mtREV24": [[float(round(v * 100 / 19)) for v in row] for row in mt],
        "rtREV": read_paml(f"{phangorn}/RtREV.dat"),
        "Dayhoff": read_paml(f"{paml}/dayhoff.dat"),
        "JTT": read_paml(f"{paml}/jones.dat"),
        "Poisson": [[0.0 if i == j else 1.0 for j in range(20)] for i in range(20)],
    }
    # min/max order of the factors keeps the counts exactly symmetric
    counts = {c: [[exch[c][i][j] * freq[c][min(i, j)] * freq[c][max(i, j)] for j in range(20)] for i in range(20)]
              for c in ("Dayhoff", "JTT")}
    out = ["// Generated by MakeProteinTables.py from PAML's and phangorn's model files; do not edit.",
           '#include "engines/likelihood/MProteinTables.h"', "", "namespace orva::proteintables {", ""]
    for c in CLASSES:
        out.append(f"const double k{c}Freq[20] = {{" + ", ".join(repr(float(v)) for v in freq[c]) + "};")
    out.append("")
    for c in ("Dayhoff", "JTT"):
        out.append(table_text(f"k{c}Counts", counts[c]))
        out.append(table_text(f"k{c}Exch", exch[c]))
    out.append(table_text("kcpREVRates", CPREV_RATES))
    for c in ("mtREV24", "rtREV", "WAG", "LG", "Poisson"):
        out.append(table_text(f"k{c}Exch", exch[c]))
    out.append("}  // namespace orva::proteintables")
    print("\n".join(out))


if __name__ == "__main__":
    main()
