#!/usr/bin/env python3
"""Packs FOLDER (relative to the current folder) into ARCHIVE as a zip that
depends on nothing but the files' names and bytes: entries sorted by name,
every entry dated EPOCH (UTC), fixed permissions and no extra fields (no
extended timestamps, no owner ids).

usage: scripts/pack-zip.py ARCHIVE FOLDER EPOCH
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    archive, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # Zip times are local date and time fields from 1980 on, no zone.
    stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    entries = []
    for root, dirs, files in os.walk(folder):
        entries.append(root + "/")
        entries.extend(os.path.join(root, f) for f in files)
    with zipfile.ZipFile(archive, "w") as out:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name.replace(os.sep, "/"), stamp)
            info.create_system = 3  # Unix, so that the permissions below apply
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                out.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(name, "rb") as f:
                    out.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
