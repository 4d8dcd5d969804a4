"""A small writer of ABIF files (the format of ABI sequencer traces), independent of the program's
reader: big-endian, a 128-byte header whose entry at offset 6 describes the directory, one 28-byte
directory entry per tag at the end of the file, and data of at most four bytes held in the entry.

    entries = [pstring("SMPL", 1, "name"), chars("FWO_", 1, "GATC"), chars("PBAS", 1, "ACGT"),
               shorts("PLOC", 1, [10, 20, 30, 40]), shorts("DATA", 9, samples), ...]
    write_abif(path, entries, macbinary=False)
"""
import struct

CHAR, SHORT, PSTRING = 2, 4, 18


def chars(name, number, text):
    data = text.encode("latin-1")
    return (name, number, CHAR, 1, len(data), data)


def shorts(name, number, values):
    data = struct.pack(">%dh" % len(values), *values)
    return (name, number, SHORT, 2, len(values), data)


def pstring(name, number, text):
    raw = text.encode("latin-1")
    data = bytes([len(raw)]) + raw
    return (name, number, PSTRING, 1, len(data), data)


def abif_bytes(entries):
    """The file's bytes: header, the data blocks of more than four bytes, then the directory."""
    body = bytearray()
    records = []
    for name, number, etype, esize, count, data in entries:
        if len(data) <= 4:
            field = data + b"\0" * (4 - len(data))
        else:
            field = struct.pack(">i", 128 + len(body))
            body += data
        records.append(struct.pack(">4sihhii", name.encode(), number, etype, esize, count, len(data)) + field +
                       struct.pack(">i", 0))
    directory_offset = 128 + len(body)
    header = b"ABIF" + struct.pack(">h", 101)
    header += struct.pack(">4sihhiii", b"tdir", 1, 1023, 28, len(records), 28 * len(records), directory_offset)
    header += struct.pack(">i", 0)
    header += b"\0" * (128 - len(header))
    return bytes(header + body + b"".join(records))


def write_abif(path, entries, macbinary=False):
    """Writes the ABIF file; MacBinary puts a 128-byte header of that kind in front."""
    data = abif_bytes(entries)
    if macbinary:
        mac = bytearray(128)
        name = b"trace.ab1"
        mac[1] = len(name)
        mac[2:2 + len(name)] = name
        mac[65:69] = b"ABI "
        mac[69:73] = b"ABI "
        mac[83:87] = struct.pack(">i", len(data))
        data = bytes(mac) + data
    with open(path, "wb") as f:
        f.write(data)
    return path
