#!/usr/bin/python3
"""The Python oracles of the mutation diagnosis (tests/dispatch/mutation_peers.py) on the
benchmark's files, timed by bench_mdcache:

    bench_mdcache_oracle.py cache FILE FOLDER   validates and cuts the coordinate file into blocks
    bench_mdcache_oracle.py reply FILE          tokenizes and types the reply lines into records
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("peers", os.path.join(HERE, "..", "tests", "dispatch", "mutation_peers.py"))
peers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(peers)


def cache(path, folder):
    # Line by line, one block in flight, as the program reads it.
    stem = os.path.splitext(os.path.basename(path))[0]
    chunk, block, invalid, n = 0, [], 0, 0
    with open(path, "rb") as f:
        for raw in f:
            line = raw[:-1] if raw.endswith(b"\n") else raw
            if line.endswith(b"\r"):
                line = line[:-1]
            n += 1
            if peers.valid(line):
                block.append(line.upper())
            else:
                invalid += 1
            if n % 1000 == 0:
                with open(os.path.join(folder, "%s_%d.txt" % (stem, chunk)), "wb") as out:
                    out.write(b"".join(l + b"\n" for l in block))
                chunk, block = chunk + 1, []
    if block or n % 1000:
        with open(os.path.join(folder, "%s_%d.txt" % (stem, chunk)), "wb") as out:
            out.write(b"".join(l + b"\n" for l in block))
    return invalid


def reply(path):
    records = []
    with open(path, newline="") as f:
        for line in f:
            fields = [peers.typed(t) for t in peers.tokenize(line.rstrip("\r\n"))]
            if len(fields) >= 44:
                records.append(peers.record_row(fields))
    return len(records)


if __name__ == "__main__":
    if sys.argv[1] == "cache":
        print(cache(sys.argv[2], sys.argv[3]))
    else:
        print(reply(sys.argv[2]))
