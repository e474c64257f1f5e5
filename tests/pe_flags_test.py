"""Checks the shipped images with a PE parser of its own (Debian's python3-pefile), apart from
the project's objdump-based check: DYNAMIC_BASE with relocations, NX_COMPAT, NO_SEH, no
writable code or resources, a correct checksum, and the
source's date as the time stamp. Prints what it read of each image.
Usage: pe_flags_test.py <source-date-epoch file> <image>..."""
import sys

import pefile

WRITE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
EXECUTE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
CODE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_CODE"]
REQUIRED = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
            "IMAGE_DLLCHARACTERISTICS_NO_SEH"]


def problems(path, epoch):
    pe = pefile.PE(path)
    header = pe.OPTIONAL_HEADER
    names = [flag for flag, value in pefile.dll_characteristics
             if header.DllCharacteristics & value]
    sections = [(s.Name.rstrip(b"\0").decode(), s.Characteristics) for s in pe.sections]
    print(f"{path}: DllCharacteristics 0x{header.DllCharacteristics:04x} "
          f"({' '.join(n.replace('IMAGE_DLLCHARACTERISTICS_', '') for n in names)}), "
          f"CheckSum 0x{header.CheckSum:08x} (computed 0x{pe.generate_checksum():08x}), "
          f"TimeDateStamp {pe.FILE_HEADER.TimeDateStamp}")
    for name, flags in sections:
        print(f"  {name:8} 0x{flags:08x}")
    found = [f"{flag} is not set" for flag in REQUIRED if flag not in names]
    if ".reloc" not in [name for name, _ in sections]:
        found.append("DYNAMIC_BASE without relocations")
    for name, flags in sections:
        if flags & WRITE and (flags & (EXECUTE | CODE) or name == ".rsrc"):
            found.append(f"section {name} is writable")
    if not pe.verify_checksum():
        found.append("the checksum is wrong")
    if pe.FILE_HEADER.TimeDateStamp != epoch:
        found.append(f"the time stamp is not the source's date {epoch}")
    return [f"{path}: {p}" for p in found]


def main():
    with open(sys.argv[1]) as file:
        epoch = int(file.read())
    found = [p for path in sys.argv[2:] for p in problems(path, epoch)]
    for problem in found:
        print(f"FAIL: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
