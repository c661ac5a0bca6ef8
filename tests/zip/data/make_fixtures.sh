#!/usr/bin/env bash
# Regenerates the archive fixtures of the ZIP reader tests from the tree in
# src/ with Python's zipfile and Info-ZIP zip. The archives are committed; run
# this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
rm -f py_stored.zip py_deflated.zip py_stream.zip infozip.zip infozip_stored.zip infozip_stream.zip
python3 - <<'PY'
import io, os, zipfile

def members():
    # Directories first as their own entries, then the files, in a fixed order.
    out = []
    for root, dirs, files in os.walk("src"):
        dirs.sort()
        rel = os.path.relpath(root, "src")
        if rel != ".":
            out.append((rel.replace(os.sep, "/") + "/", None))
        for f in sorted(files):
            p = os.path.join(root, f)
            out.append((os.path.relpath(p, "src").replace(os.sep, "/"), p))
    return out

def write(zf, method):
    for name, path in members():
        if path is None:
            zf.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), b"")
        else:
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            with open(path, "rb") as f:
                zf.writestr(info, f.read())

with zipfile.ZipFile("py_stored.zip", "w", zipfile.ZIP_STORED) as zf:
    write(zf, zipfile.ZIP_STORED)
with zipfile.ZipFile("py_deflated.zip", "w", zipfile.ZIP_DEFLATED) as zf:
    write(zf, zipfile.ZIP_DEFLATED)

# A stream that cannot seek makes zipfile write data descriptors (flag bit 3):
# the local headers carry no sizes, only the central directory has them.
class Unseekable(io.RawIOBase):
    def __init__(self):
        self.buf = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.buf += b
        return len(b)
    def seekable(self):
        return False

u = Unseekable()
with zipfile.ZipFile(u, "w", zipfile.ZIP_DEFLATED) as zf:
    for name, path in members():
        if path is None:
            continue
        with open(path, "rb") as f, zf.open(name, "w") as m:
            m.write(f.read())
with open("py_stream.zip", "wb") as f:
    f.write(u.buf)
PY
# Info-ZIP: extra fields (time stamps, owners) in local and central headers.
(cd src && zip -q -r ../infozip.zip . && zip -q -0 -r ../infozip_stored.zip .)
# Writing to a pipe makes zip use data descriptors as well.
(cd src && zip -q -r - . | cat > ../infozip_stream.zip)
