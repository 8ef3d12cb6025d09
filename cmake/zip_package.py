#!/usr/bin/env python3
"""zip_package.py OUTPUT FOLDER NAME...: the player's package, the same bytes wherever and
whenever it is built. The files NAME (below FOLDER, "/" between parts) go in sorted order, each
dated 1980-01-01 00:00 (the earliest time a zip holds), mode 0644, with no owner, access or
change time: what an archiver reading the files from the disk takes from the build machine.
"""
import os
import sys
import zipfile


def main():
    output, folder, names = sys.argv[1], sys.argv[2], sorted(sys.argv[3:])
    with zipfile.ZipFile(output + ".part", "w") as package:
        for name in names:
            entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as source:
                package.writestr(entry, source.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    main()
