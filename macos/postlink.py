#!/usr/bin/env python3
"""Repairs what lld-13's i386 Mach-O writer leaves out of a dylib.

1. Its stubs (`FF 25 abs32`, jmp through the lazy pointer) and its stub
   helper (`68 abs32 FF 25 abs32 90`) hold absolute addresses, but the
   rebase info has no REBASE_TYPE_TEXT_ABSOLUTE32 entries for them, so the
   image works only where it was linked, at address 0, where dyld never
   loads it. The entries are added, the two sections marked
   S_ATTR_LOC_RELOC, as ld64 marks them, which is what makes dyld open
   __TEXT for writing while it rebases.
2. It writes no LC_UUID. One is added, derived from the file's bytes.

It refuses, and writes nothing, whenever the image is not exactly what it
expects: another architecture or file type, stubs or a helper of another
shape, text rebases already present, no room for the load command. The
result is checked by dyld's rule (segment vmaddr + offset) before it is
written.

usage: postlink.py IN OUT
"""
import hashlib
import shutil
import struct
import sys

MH_MAGIC = 0xFEEDFACE
CPU_TYPE_I386 = 7
MH_DYLIB = 6
LC_SEGMENT = 0x1
LC_SYMTAB = 0x2
LC_DYSYMTAB = 0xB
LC_UUID = 0x1B
LC_CODE_SIGNATURE = 0x1D
LC_SEGMENT_SPLIT_INFO = 0x1E
LC_FUNCTION_STARTS = 0x26
LC_DATA_IN_CODE = 0x29
LC_DYLIB_CODE_SIGN_DRS = 0x2B
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x80000022
LINKEDIT_DATA_COMMANDS = {LC_CODE_SIGNATURE, LC_SEGMENT_SPLIT_INFO, LC_FUNCTION_STARTS, LC_DATA_IN_CODE,
                          LC_DYLIB_CODE_SIGN_DRS}

SECTION_TYPE = 0xFF
S_SYMBOL_STUBS = 0x8
S_LAZY_SYMBOL_POINTERS = 0x7
S_NON_LAZY_SYMBOL_POINTERS = 0x6
S_ATTR_LOC_RELOC = 0x100
VM_PROT_WRITE = 0x2

REBASE_TYPE_POINTER = 1
REBASE_TYPE_TEXT_ABSOLUTE32 = 2
REBASE_OPCODE_DONE = 0x00
REBASE_OPCODE_SET_TYPE_IMM = 0x10
REBASE_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB = 0x20
REBASE_OPCODE_ADD_ADDR_ULEB = 0x30
REBASE_OPCODE_ADD_ADDR_IMM_SCALED = 0x40
REBASE_OPCODE_DO_REBASE_IMM_TIMES = 0x50
REBASE_OPCODE_DO_REBASE_ULEB_TIMES = 0x60
REBASE_OPCODE_DO_REBASE_ADD_ADDR_ULEB = 0x70
REBASE_OPCODE_DO_REBASE_ULEB_TIMES_SKIPPING_ULEB = 0x80
POINTER_SIZE = 4


class Refused(Exception):
    pass


def uleb(data, pos):
    value = shift = 0
    while True:
        if pos >= len(data):
            raise Refused("rebase info ends inside a number")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, pos


def put_uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def decode_rebases(stream):
    """Every (type, segment index, offset) the opcodes give, as dyld reads them."""
    entries = []
    kind = seg = offset = 0
    pos = 0
    while pos < len(stream):
        byte = stream[pos]
        pos += 1
        op, imm = byte & 0xF0, byte & 0x0F
        if op == REBASE_OPCODE_DONE:
            break
        if op == REBASE_OPCODE_SET_TYPE_IMM:
            kind = imm
        elif op == REBASE_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB:
            seg = imm
            offset, pos = uleb(stream, pos)
        elif op == REBASE_OPCODE_ADD_ADDR_ULEB:
            add, pos = uleb(stream, pos)
            offset += add
        elif op == REBASE_OPCODE_ADD_ADDR_IMM_SCALED:
            offset += imm * POINTER_SIZE
        elif op == REBASE_OPCODE_DO_REBASE_IMM_TIMES:
            for _ in range(imm):
                entries.append((kind, seg, offset))
                offset += POINTER_SIZE
        elif op == REBASE_OPCODE_DO_REBASE_ULEB_TIMES:
            count, pos = uleb(stream, pos)
            for _ in range(count):
                entries.append((kind, seg, offset))
                offset += POINTER_SIZE
        elif op == REBASE_OPCODE_DO_REBASE_ADD_ADDR_ULEB:
            add, pos = uleb(stream, pos)
            entries.append((kind, seg, offset))
            offset += POINTER_SIZE + add
        elif op == REBASE_OPCODE_DO_REBASE_ULEB_TIMES_SKIPPING_ULEB:
            count, pos = uleb(stream, pos)
            skip, pos = uleb(stream, pos)
            for _ in range(count):
                entries.append((kind, seg, offset))
                offset += POINTER_SIZE + skip
        else:
            raise Refused(f"unknown rebase opcode 0x{byte:02x}")
    return entries


def encode_rebases(entries):
    """Opcodes for `entries`, sorted; runs of adjacent pointers in one opcode."""
    out = bytearray()
    kind = None
    pending = sorted(entries, key=lambda e: (e[1], e[2], e[0]))
    i = 0
    while i < len(pending):
        k, seg, offset = pending[i]
        if k != kind:
            out.append(REBASE_OPCODE_SET_TYPE_IMM | k)
            kind = k
        run = 1
        while (i + run < len(pending) and pending[i + run][:2] == (k, seg)
               and pending[i + run][2] == offset + run * POINTER_SIZE):
            run += 1
        out.append(REBASE_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB | seg)
        out += put_uleb(offset)
        if run < 16:
            out.append(REBASE_OPCODE_DO_REBASE_IMM_TIMES | run)
        else:
            out.append(REBASE_OPCODE_DO_REBASE_ULEB_TIMES)
            out += put_uleb(run)
        i += run
    out.append(REBASE_OPCODE_DONE)
    while len(out) % POINTER_SIZE:
        out.append(REBASE_OPCODE_DONE)
    return bytes(out)


class Image:
    def __init__(self, data):
        self.data = bytearray(data)
        magic, cputype, _, filetype, ncmds, sizeofcmds, _ = struct.unpack_from("<7I", data, 0)
        if magic != MH_MAGIC or cputype != CPU_TYPE_I386:
            raise Refused("not a 32-bit x86 Mach-O file")
        if filetype != MH_DYLIB:
            raise Refused("not a dylib")
        self.ncmds, self.sizeofcmds = ncmds, sizeofcmds
        self.commands = []  # (offset, cmd, cmdsize)
        self.segments = []  # dicts, in load command order: dyld's segment indexes
        pos = 28
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<2I", data, pos)
            if size < 8 or pos + size > 28 + sizeofcmds:
                raise Refused("a load command runs past the header")
            self.commands.append((pos, cmd, size))
            if cmd == LC_SEGMENT:
                name = data[pos + 8:pos + 24].rstrip(b"\0").decode()
                vmaddr, vmsize, fileoff, filesize, maxprot, initprot, nsects, _ = struct.unpack_from(
                    "<4I2i2I", data, pos + 24)
                sections = []
                for s in range(nsects):
                    at = pos + 56 + 68 * s
                    sections.append({
                        "at": at,
                        "name": data[at:at + 16].rstrip(b"\0").decode(),
                        "addr": struct.unpack_from("<I", data, at + 32)[0],
                        "size": struct.unpack_from("<I", data, at + 36)[0],
                        "offset": struct.unpack_from("<I", data, at + 40)[0],
                        "flags": struct.unpack_from("<I", data, at + 56)[0],
                        "reserved2": struct.unpack_from("<I", data, at + 64)[0],
                    })
                self.segments.append({"at": pos, "name": name, "vmaddr": vmaddr, "vmsize": vmsize,
                                      "fileoff": fileoff, "filesize": filesize, "maxprot": maxprot,
                                      "sections": sections})
            pos += size

    def command(self, kind):
        found = [c for c in self.commands if c[1] == kind]
        return found[0] if found else None

    def segment(self, name):
        for index, seg in enumerate(self.segments):
            if seg["name"] == name:
                return index, seg
        raise Refused(f"no {name} segment")

    def sections_of_type(self, kind):
        return [s for seg in self.segments for s in seg["sections"] if s["flags"] & SECTION_TYPE == kind]

    def word(self, addr):
        for seg in self.segments:
            if seg["vmaddr"] <= addr and addr + 4 <= seg["vmaddr"] + seg["filesize"]:
                return struct.unpack_from("<I", self.data, seg["fileoff"] + addr - seg["vmaddr"])[0]
        raise Refused(f"0x{addr:x} is not in the file")

    def byte_at(self, addr):
        for seg in self.segments:
            if seg["vmaddr"] <= addr < seg["vmaddr"] + seg["filesize"]:
                return self.data[seg["fileoff"] + addr - seg["vmaddr"]]
        raise Refused(f"0x{addr:x} is not in the file")


def stub_operands(image):
    """The addresses of the absolute operands in the stubs and the stub helper."""
    text_index, text = image.segment("__TEXT")
    stubs = [s for s in image.sections_of_type(S_SYMBOL_STUBS)]
    lazy = image.sections_of_type(S_LAZY_SYMBOL_POINTERS)
    nonlazy = image.sections_of_type(S_NON_LAZY_SYMBOL_POINTERS)
    helpers = [s for s in text["sections"] if s["name"] == "__stub_helper"]
    if len(stubs) != 1 or len(lazy) != 1 or len(nonlazy) != 1 or len(helpers) != 1:
        raise Refused("expected one stub section, one stub helper, one lazy and one non-lazy pointer section")
    stubs, lazy, nonlazy, helper = stubs[0], lazy[0], nonlazy[0], helpers[0]
    if stubs not in text["sections"] or stubs["reserved2"] != 6 or stubs["size"] % 6:
        raise Refused("the stubs are not 6-byte i386 stubs in __TEXT")
    count = stubs["size"] // 6
    if lazy["size"] != 4 * count:
        raise Refused("not one lazy pointer per stub")
    if helper["size"] != 12 + 10 * count:
        raise Refused("the stub helper is not one 12-byte helper and a 10-byte entry per stub")

    operands = []
    for i in range(count):
        at = stubs["addr"] + 6 * i
        if (image.byte_at(at), image.byte_at(at + 1)) != (0xFF, 0x25):
            raise Refused(f"stub {i} is not jmp *abs32")
        if image.word(at + 2) != lazy["addr"] + 4 * i:
            raise Refused(f"stub {i} does not jump through lazy pointer {i}")
        operands.append(at + 2)

    h = helper["addr"]
    shape = [image.byte_at(h), image.byte_at(h + 5), image.byte_at(h + 6), image.byte_at(h + 11)]
    if shape != [0x68, 0xFF, 0x25, 0x90]:
        raise Refused("the stub helper does not start with pushl $abs32; jmp *abs32; nop")
    cache, binder = image.word(h + 1), image.word(h + 7)
    in_nonlazy = range(nonlazy["addr"], nonlazy["addr"] + nonlazy["size"], 4)
    if cache not in in_nonlazy or binder not in in_nonlazy:
        raise Refused("the stub helper's operands are not non-lazy pointer slots")
    operands += [h + 1, h + 7]
    for i in range(count):
        at = h + 12 + 10 * i
        target = at + 10 + struct.unpack("<i", struct.pack("<I", image.word(at + 6)))[0]
        if image.byte_at(at) != 0x68 or image.byte_at(at + 5) != 0xE9 or target != h:
            raise Refused(f"stub helper entry {i} is not pushl $info; jmp helper")
        if image.word(lazy["addr"] + 4 * i) != at:
            raise Refused(f"lazy pointer {i} does not start at its helper entry")
    return text_index, text, [stubs, helper], operands


def repair(data):
    image = Image(data)
    info = image.command(LC_DYLD_INFO_ONLY) or image.command(LC_DYLD_INFO)
    if info is None:
        raise Refused("no LC_DYLD_INFO: not compressed dyld info")
    info_at = info[0]
    rebase_off, rebase_size = struct.unpack_from("<2I", image.data, info_at + 8)
    old = decode_rebases(bytes(image.data[rebase_off:rebase_off + rebase_size]))

    text_index, text, sections, operands = stub_operands(image)
    if any(seg == text_index for _, seg, _ in old):
        raise Refused("__TEXT already has rebases: not the image this repair is for")
    if not text["maxprot"] & VM_PROT_WRITE:
        raise Refused("__TEXT may never be made writable (maxprot), so dyld could not rebase it")
    new = old + [(REBASE_TYPE_TEXT_ABSOLUTE32, text_index, a - text["vmaddr"]) for a in operands]

    # dyld's rule: each entry at its segment's vmaddr plus the offset.
    check = decode_rebases(encode_rebases(new))
    placed = {(k, image.segments[s]["vmaddr"] + off) for k, s, off in check}
    wanted = {(k, image.segments[s]["vmaddr"] + off) for k, s, off in old}
    wanted |= {(REBASE_TYPE_TEXT_ABSOLUTE32, a) for a in operands}
    if placed != wanted or len(check) != len(new):
        raise Refused("the rebase info written would not decode to the fix-ups intended")

    for section in sections:
        flags_at = section["at"] + 56
        struct.pack_into("<I", image.data, flags_at, section["flags"] | S_ATTR_LOC_RELOC)

    stream = encode_rebases(new)
    grow = len(stream) - rebase_size
    if grow < 0:
        stream += bytes(-grow)
        grow = 0
    image.data[rebase_off:rebase_off + rebase_size] = stream
    shift_linkedit(image, rebase_off, grow)
    add_uuid(image)
    return bytes(image.data)


def shift_linkedit(image, after, grow):
    """Moves every __LINKEDIT table that starts past `after` by `grow` bytes."""
    if grow == 0:
        return
    data = image.data

    def move(at, fmt="<I"):
        value = struct.unpack_from(fmt, data, at)[0]
        if value > after:
            struct.pack_into(fmt, data, at, value + grow)

    for at, cmd, _ in image.commands:
        if cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            for field in range(1, 5):  # bind, weak bind, lazy bind, export
                size = struct.unpack_from("<I", data, at + 8 + 8 * field + 4)[0]
                if size:
                    move(at + 8 + 8 * field)
        elif cmd == LC_SYMTAB:
            move(at + 8)
            move(at + 16)
        elif cmd == LC_DYSYMTAB:
            for field, count in ((32, 36), (40, 44), (48, 52), (56, 60), (64, 68), (72, 76)):
                if struct.unpack_from("<I", data, at + count)[0]:
                    move(at + field)
        elif cmd in LINKEDIT_DATA_COMMANDS:
            if cmd == LC_CODE_SIGNATURE:
                raise Refused("a signed image: its signature would no longer match")
            if struct.unpack_from("<I", data, at + 12)[0]:
                move(at + 8)
    _, linkedit = image.segment("__LINKEDIT")
    if linkedit["fileoff"] + linkedit["filesize"] != len(data) - grow:
        raise Refused("__LINKEDIT is not the end of the file")
    at = linkedit["at"]
    filesize = linkedit["filesize"] + grow
    struct.pack_into("<I", data, at + 36, filesize)
    vmsize = (filesize + 0xFFF) & ~0xFFF
    struct.pack_into("<I", data, at + 28, max(vmsize, linkedit["vmsize"]))


def add_uuid(image):
    if image.command(LC_UUID) is not None:
        return
    data = image.data
    first = min(s["offset"] for seg in image.segments for s in seg["sections"] if s["offset"])
    end = 28 + image.sizeofcmds
    if end + 24 > first:
        raise Refused("no room after the load commands for LC_UUID")
    if any(data[end:end + 24]):
        raise Refused("the room after the load commands is not empty")
    struct.pack_into("<2I16s", data, end, LC_UUID, 24, bytes(16))
    struct.pack_into("<2I", data, 16, image.ncmds + 1, image.sizeofcmds + 24)
    # As ld64 does: a hash of the output, made a version 3 (name-based) UUID.
    uuid = bytearray(hashlib.md5(bytes(data)).digest())
    uuid[6] = (uuid[6] & 0x0F) | 0x30
    uuid[8] = (uuid[8] & 0x3F) | 0x80
    data[end + 8:end + 24] = uuid


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, target = sys.argv[1:]
    with open(source, "rb") as f:
        data = f.read()
    try:
        repaired = repair(data)
    except Refused as why:
        sys.exit(f"postlink.py: {source}: refused: {why}")
    with open(target, "wb") as f:
        f.write(repaired)
    shutil.copymode(source, target)


if __name__ == "__main__":
    main()
