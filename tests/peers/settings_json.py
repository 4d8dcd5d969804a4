#!/usr/bin/python3
"""Setting records read back by Python's json module.

Writes a remembered-settings file and an option-set file by hand (keys in any order, spaced and
indented, one record of every kind), runs `orva_run settings` on each and checks with the system
`json` module that the output is one line of JSON in the same container, with the keys of every
record in their fixed order, each of its JSON type, and the values kept. A damaged file must fail
with the loader's message on standard error.
"""
import json
import os
import sys
import tempfile

from orva_peer_helpers import orva

BASE = [("FName", str), ("FDisplayName", str), ("FSettingType", str), ("FIsReadOnly", bool),
        ("FIsApplicable", bool), ("FIsChecked", bool), ("FIsOptional", bool), ("FIndentLevel", int),
        ("FShortCmdFlag", str), ("FLongCmdFlag", str)]
OWN = {
    "stInteger": [("FValue", int), ("FIncrement", int), ("FMax", int), ("FMin", int)],
    "stFloat": [("FIncrement", float), ("FMax", float), ("FMin", float), ("FPrecision", int), ("FValue", float)],
    "stString": [("FStringValue", str)],
    "stPickListValue": [("FStringValue", str)],
    "stPicklist": [("FItemIndex", int), ("FPickListString", str), ("FShortCmdFlagPickList", str),
                   ("FLongCmdFlagPickList", str), ("FValue", str), ("FPickListName", str)],
}


def record(kind, name, **own):
    r = dict(own)  # own keys first: the reader takes any order
    r.update({"FIndentLevel": 1, "FLongCmdFlag": "", "FShortCmdFlag": "", "FName": name, "FDisplayName": name,
              "FSettingType": kind, "FIsReadOnly": False, "FIsApplicable": True})
    return r


RECORDS = [
    record("stInteger", "No. of Bootstrap Replications", FValue=500, FIncrement=1, FMax=10000, FMin=1),
    record("stFloat", "Gamma Parameter", FValue=0.25, FIncrement=0.01, FMax=10000.0, FMin=0.01, FPrecision=2),
    record("stString", "Initial Tree File", FStringValue="/data/tree \u00e4.nwk"),
    record("stPickListValue", "DistNucPickList", FStringValue="Kimura 2-parameter model"),
    record("stPicklist", "Cluster Method (Iterations 1,2)", FValue="UPGMB", FItemIndex=1,
           FPickListString="UPGMA,UPGMB,Neighbor Joining", FShortCmdFlagPickList="",
           FLongCmdFlagPickList="-cluster1=upgma,-cluster1=upgmb,-cluster1=neighborjoining",
           FPickListName="Cluster"),
]


def check_records(out, prefix, records, errors, label):
    for i, src in enumerate(records):
        got = out[prefix + str(i)]
        kind = src["FSettingType"]
        expected = BASE + OWN[kind]
        keys = list(got.keys())
        if keys != [k for k, _ in expected]:
            errors.append(f"{label} {i}: keys {keys}")
        for k, t in expected:
            v = got.get(k)
            # bool is an int in Python: check it apart
            ok = isinstance(v, bool) if t is bool else (isinstance(v, t) and not isinstance(v, bool))
            if not ok:
                errors.append(f"{label} {i}: {k} is {type(v).__name__}, expected {t.__name__}")
            if k in src and src[k] != v and k != "FLongCmdFlag":
                errors.append(f"{label} {i}: {k} = {v!r}, expected {src[k]!r}")
    # a pick list's long flag is the flag of its chosen entry
    if out[prefix + "4"]["FLongCmdFlag"] != "-cluster1":
        errors.append(f"{label}: long flag {out[prefix + '4']['FLongCmdFlag']!r}")


def main():
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        remembered = {"settings-" + str(i): r for i, r in enumerate(RECORDS)}
        remembered["numSettings"] = len(RECORDS)
        path = os.path.join(tmp, "AnalysisSettings.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(remembered, f, indent=3, ensure_ascii=False)
        r = orva("settings", path)
        if r.returncode != 0:
            errors.append("remembered: " + r.stderr)
        else:
            lines = r.stdout.split("\n")
            if len(lines) != 2 or lines[1] != "":
                errors.append("remembered: not one line")
            out = json.loads(r.stdout)
            if list(out.keys()) != ["numSettings"] + ["settings-" + str(i) for i in range(len(RECORDS))]:
                errors.append(f"remembered: container keys {list(out.keys())}")
            check_records(out, "settings-", RECORDS, errors, "remembered")

        option_set = {"FSettings-" + str(i): r for i, r in enumerate(RECORDS)}
        option_set["Count"] = len(RECORDS)
        option_set["MUSCLE Settings"] = "DNA"
        path = os.path.join(tmp, "muscle_dna.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(option_set, f)
        r = orva("settings", path)
        if r.returncode != 0:
            errors.append("option set: " + r.stderr)
        else:
            out = json.loads(r.stdout)
            want = ["MUSCLE Settings", "Count"] + ["FSettings-" + str(i) for i in range(len(RECORDS))]
            if list(out.keys()) != want:
                errors.append(f"option set: container keys {list(out.keys())}")
            check_records(out, "FSettings-", RECORDS, errors, "option set")

        # damaged: a count beyond the records
        remembered["numSettings"] = 9
        path = os.path.join(tmp, "damaged.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(remembered, f)
        r = orva("settings", path)
        want = "Failed to load saved analysis settings - restoring default settings: failed to parse JSON settings"
        if r.returncode != 1 or want not in r.stderr or r.stdout:
            errors.append(f"damaged: rc {r.returncode}, stderr {r.stderr!r}")

    for e in errors:
        print(e)
    print("settings_json:", "FAILED" if errors else "ok")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
