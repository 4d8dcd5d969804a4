#!/usr/bin/env python3
"""The built help and option-page archives: every HTML page passes `xmllint --html --noout`, every
entry stays inside its folder, and the help archive holds each page `orva_run helpcontext` names for
every help context of the table (and the default page for the rest)."""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

RUN = os.environ.get("ORVA_RUN", "orva_run")


def main():
    help_zip, dialogs_zip, xmllint = sys.argv[1:4]
    failures = 0
    for z in (help_zip, dialogs_zip):
        with zipfile.ZipFile(z) as archive, tempfile.TemporaryDirectory() as tmp:
            names = archive.namelist()
            for n in names:
                if n.startswith("/") or ".." in n.split("/"):
                    print("FAIL entry outside its folder:", z, n)
                    failures += 1
            archive.extractall(tmp)
            pages = [os.path.join(tmp, n) for n in names if n.endswith((".htm", ".html"))]
            p = subprocess.run([xmllint, "--html", "--noout"] + pages, capture_output=True, text=True)
            if p.returncode != 0 or p.stderr.strip():
                print("FAIL xmllint on", z, p.stderr[:2000])
                failures += 1
            if z == help_zip:
                help_names = set(names)
            else:
                if "seqdata_export.html" not in names:
                    print("FAIL the option archive has no seqdata_export.html")
                    failures += 1
    contexts = list(range(1990, 6100))
    out = subprocess.run([RUN, "helpcontext"] + [str(c) for c in contexts], capture_output=True, text=True, check=True).stdout
    named = 0
    for line in out.splitlines():
        number, page, address = line.split("\t")
        if not address.endswith("#t=" + page):
            print("FAIL address of", number, address)
            failures += 1
        path = page.replace("%2F", "/")
        if path not in help_names:
            print("FAIL help page missing for context", number, page)
            failures += 1
        named += page != "First_Time_User.htm"
    if "index.htm" not in help_names:
        print("FAIL the help archive has no index.htm")
        failures += 1
    print("%d contexts with their own page, %d failures" % (named, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
