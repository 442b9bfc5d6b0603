"""Loads a Mac dylib into unicorn as dyld would, and calls into it.

Written from the Mach-O format and dyld's loader, not from our build's
tools: it maps the segments at a slide, applies the rebase and bind
opcodes, binds lazily through a dyld_stub_binder of its own, runs the
initialisers, finds exports in the export trie, and hands each import to a
model of the libSystem function (libsystem.py), refusing any import it has
no model for.
"""
import struct

import unicorn
from unicorn import arm64_const, x86_const

MH_MAGIC, MH_MAGIC_64 = 0xFEEDFACE, 0xFEEDFACF
MH_DYLIB = 6
CPU_TYPE_I386 = 7
CPU_TYPE_X86_64 = 0x01000007
CPU_TYPE_ARM64 = 0x0100000C
LC_SEGMENT, LC_SEGMENT_64 = 0x1, 0x19
LC_LOAD_DYLIB, LC_ID_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB = 0xC, 0xD, 0x80000018, 0x8000001F
LC_DYLD_INFO, LC_DYLD_INFO_ONLY = 0x22, 0x80000022
LC_DYLD_CHAINED_FIXUPS = 0x80000034
LC_CODE_SIGNATURE = 0x1D
SECTION_TYPE = 0xFF
S_MOD_INIT_FUNC_POINTERS = 0x9
S_SYMBOL_STUBS = 0x8
S_ATTR_LOC_RELOC = 0x100
VM_PROT_WRITE = 0x2

REBASE_TYPE_POINTER, REBASE_TYPE_TEXT_ABSOLUTE32 = 1, 2
BIND_TYPE_POINTER = 1
PAGE = 0x1000


class LoadError(Exception):
    """What dyld would refuse, or what this loader does not model."""


def uleb(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, pos


def sleb(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            if byte & 0x40:
                value -= 1 << shift
            return value, pos


class Segment:
    def __init__(self, name, vmaddr, vmsize, fileoff, filesize, maxprot, initprot, sections):
        self.name, self.vmaddr, self.vmsize = name, vmaddr, vmsize
        self.fileoff, self.filesize = fileoff, filesize
        self.maxprot, self.initprot, self.sections = maxprot, initprot, sections


class Section:
    def __init__(self, name, segname, addr, size, offset, flags, reserved1, reserved2):
        self.name, self.segname, self.addr, self.size = name, segname, addr, size
        self.offset, self.flags, self.reserved1, self.reserved2 = offset, flags, reserved1, reserved2


class MachO:
    """One architecture's Mach-O image, as its load commands describe it."""

    def __init__(self, data):
        self.data = data
        magic = struct.unpack_from("<I", data, 0)[0]
        if magic not in (MH_MAGIC, MH_MAGIC_64):
            raise LoadError("not a little-endian Mach-O image")
        self.is64 = magic == MH_MAGIC_64
        self.ptr = 8 if self.is64 else 4
        self.cputype, _, self.filetype, ncmds, _, _ = struct.unpack_from("<iiIIII", data, 4)
        self.segments, self.dylibs, self.info, self.id_dylib, self.signature = [], [], None, None, None
        pos = 32 if self.is64 else 28
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<2I", data, pos)
            if cmd in (LC_SEGMENT, LC_SEGMENT_64):
                self.segments.append(self._segment(pos, cmd == LC_SEGMENT_64))
            elif cmd in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB):
                self.dylibs.append(self._string(pos, struct.unpack_from("<I", data, pos + 8)[0]))
            elif cmd == LC_ID_DYLIB:
                self.id_dylib = self._string(pos, struct.unpack_from("<I", data, pos + 8)[0])
            elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
                self.info = struct.unpack_from("<10I", data, pos + 8)
            elif cmd == LC_CODE_SIGNATURE:
                self.signature = struct.unpack_from("<2I", data, pos + 8)
            elif cmd == LC_DYLD_CHAINED_FIXUPS:
                raise LoadError("chained fix-ups are not modelled")
            pos += size
        if self.filetype != MH_DYLIB:
            raise LoadError("not a dylib")
        if self.info is None:
            raise LoadError("no compressed dyld info (LC_DYLD_INFO_ONLY)")

    def _string(self, cmd_at, offset):
        end = self.data.index(b"\0", cmd_at + offset)
        return self.data[cmd_at + offset:end].decode()

    def _segment(self, pos, wide):
        if wide:
            name = self.data[pos + 8:pos + 24]
            vmaddr, vmsize, fileoff, filesize, maxprot, initprot, nsects, _ = struct.unpack_from(
                "<4Q2i2I", self.data, pos + 24)
            at, step = pos + 72, 80
        else:
            name = self.data[pos + 8:pos + 24]
            vmaddr, vmsize, fileoff, filesize, maxprot, initprot, nsects, _ = struct.unpack_from(
                "<4I2i2I", self.data, pos + 24)
            at, step = pos + 56, 68
        sections = []
        for _ in range(nsects):
            sectname = self.data[at:at + 16].rstrip(b"\0").decode()
            segname = self.data[at + 16:at + 32].rstrip(b"\0").decode()
            if wide:
                addr, size, offset, _, _, _, flags, r1, r2, _ = struct.unpack_from("<2Q8I", self.data, at + 32)
            else:
                addr, size, offset, _, _, _, flags, r1, r2 = struct.unpack_from("<9I", self.data, at + 32)
            sections.append(Section(sectname, segname, addr, size, offset, flags, r1, r2))
            at += step
        return Segment(name.rstrip(b"\0").decode(), vmaddr, vmsize, fileoff, filesize, maxprot, initprot, sections)

    def stream(self, which):
        """LC_DYLD_INFO's rebase, bind, weak_bind, lazy_bind or export bytes."""
        index = ("rebase", "bind", "weak_bind", "lazy_bind", "export").index(which)
        off, size = self.info[2 * index], self.info[2 * index + 1]
        return self.data[off:off + size]

    def rebases(self):
        """(type, segment index, offset) of every rebase, decoded as dyld does."""
        data, out = self.stream("rebase"), []
        kind = seg = offset = pos = 0
        while pos < len(data):
            byte = data[pos]
            pos += 1
            op, imm = byte & 0xF0, byte & 0x0F
            if op == 0x00:
                break
            elif op == 0x10:
                kind = imm
            elif op == 0x20:
                seg = imm
                offset, pos = uleb(data, pos)
            elif op == 0x30:
                add, pos = uleb(data, pos)
                offset += add
            elif op == 0x40:
                offset += imm * self.ptr
            elif op in (0x50, 0x60):
                count = imm
                if op == 0x60:
                    count, pos = uleb(data, pos)
                for _ in range(count):
                    out.append((kind, seg, offset))
                    offset += self.ptr
            elif op == 0x70:
                add, pos = uleb(data, pos)
                out.append((kind, seg, offset))
                offset += self.ptr + add
            elif op == 0x80:
                count, pos = uleb(data, pos)
                skip, pos = uleb(data, pos)
                for _ in range(count):
                    out.append((kind, seg, offset))
                    offset += self.ptr + skip
            else:
                raise LoadError(f"bad rebase opcode 0x{byte:02x}")
        return out

    def binds(self, which, pos=0, lazy_one=False):
        """(segment index, offset, ordinal, symbol, type, addend) of each bind."""
        data, out = self.stream(which), []
        seg = offset = ordinal = addend = 0
        kind, symbol = BIND_TYPE_POINTER, None
        while pos < len(data):
            byte = data[pos]
            pos += 1
            op, imm = byte & 0xF0, byte & 0x0F
            if op == 0x00:
                if lazy_one:
                    break
                continue  # lazy bind info is a run of DONE-terminated entries
            elif op == 0x10:
                ordinal = imm
            elif op == 0x20:
                ordinal, pos = uleb(data, pos)
            elif op == 0x30:
                ordinal = -imm if imm else 0
            elif op == 0x40:
                end = data.index(b"\0", pos)
                symbol = data[pos:end].decode()
                pos = end + 1
            elif op == 0x50:
                kind = imm
            elif op == 0x60:
                addend, pos = sleb(data, pos)
            elif op == 0x70:
                seg = imm
                offset, pos = uleb(data, pos)
            elif op == 0x80:
                add, pos = uleb(data, pos)
                offset = (offset + add) & (2 ** (8 * self.ptr) - 1)
            elif op in (0x90, 0xA0, 0xB0):
                out.append((seg, offset, ordinal, symbol, kind, addend))
                offset += self.ptr
                if op == 0xA0:
                    add, pos = uleb(data, pos)
                    offset = (offset + add) & (2 ** (8 * self.ptr) - 1)
                elif op == 0xB0:
                    offset += imm * self.ptr
            elif op == 0xC0:
                count, pos = uleb(data, pos)
                skip, pos = uleb(data, pos)
                for _ in range(count):
                    out.append((seg, offset, ordinal, symbol, kind, addend))
                    offset += self.ptr + skip
            else:
                raise LoadError(f"bad bind opcode 0x{byte:02x}")
        return out

    def exports(self):
        """Name -> image offset of every regular export, from the export trie."""
        trie, found = self.stream("export"), {}

        def walk(node, prefix):
            size, pos = uleb(trie, node)
            if size:
                flags, at = uleb(trie, pos)
                if flags & 0x3 != 0:
                    raise LoadError(f"export {prefix} is not a regular symbol")
                found[prefix], _ = uleb(trie, at)
            pos += size
            children = trie[pos]
            pos += 1
            for _ in range(children):
                end = trie.index(b"\0", pos)
                edge = trie[pos:end].decode()
                child, pos = uleb(trie, end + 1)
                walk(child, prefix + edge)

        walk(0, "")
        return found

    def address(self, seg_index, offset):
        """dyld's rule: a fix-up is at its segment's vmaddr plus the offset."""
        if seg_index >= len(self.segments):
            raise LoadError(f"fix-up in segment {seg_index}, which does not exist")
        seg = self.segments[seg_index]
        if offset >= seg.vmsize:
            raise LoadError(f"fix-up at offset 0x{offset:x} beyond {seg.name}")
        return seg.vmaddr + offset


class Loaded:
    """A dylib mapped into `machine` at `slide`, bound to `system`'s models."""

    def __init__(self, machine, data, slide, system):
        self.machine, self.image, self.slide, self.system = machine, MachO(data), slide, system
        image, uc = self.image, machine.uc
        if image.cputype != machine.cputype:
            raise LoadError("the image is for another architecture")
        if image.dylibs != ["/usr/lib/libSystem.B.dylib"]:
            raise LoadError(f"depends on {image.dylibs}, not on libSystem alone")
        if image.stream("weak_bind"):
            raise LoadError("weak binding is not modelled")
        for seg in image.segments:
            if seg.vmsize == 0:
                continue
            base, size = slide + seg.vmaddr, (seg.vmsize + PAGE - 1) & ~(PAGE - 1)
            uc.mem_map(base, size, unicorn.UC_PROT_ALL)
            uc.mem_write(base, bytes(data[seg.fileoff:seg.fileoff + seg.filesize]))
        self._rebase()
        self._bind()
        # Every lazily bound import must be one we model: refuse it now.
        for _, _, ordinal, symbol, _, _ in image.binds("lazy_bind"):
            self._resolve(ordinal, symbol)
        for seg in image.segments:
            if seg.vmsize:
                uc.mem_protect(slide + seg.vmaddr, (seg.vmsize + PAGE - 1) & ~(PAGE - 1), _prot(seg.initprot))
        machine.binder_for(self)
        self.exports = {name: slide + offset for name, offset in image.exports().items()}

    def _rebase(self):
        image, uc = self.image, self.machine.uc
        for kind, seg_index, offset in image.rebases():
            seg = image.segments[seg_index]
            where = self.slide + image.address(seg_index, offset)
            if kind == REBASE_TYPE_POINTER:
                if not seg.initprot & VM_PROT_WRITE:
                    raise LoadError(f"pointer rebase in read-only {seg.name}")
                size = image.ptr
            elif kind == REBASE_TYPE_TEXT_ABSOLUTE32:
                # dyld opens a read-only segment for writing only when one of
                # its sections is marked for local relocations, and only as
                # far as its maximum protection allows.
                marked = any(s.flags & S_ATTR_LOC_RELOC for s in seg.sections)
                if image.is64 or not marked or not seg.maxprot & VM_PROT_WRITE:
                    raise LoadError(f"text rebase in {seg.name} that dyld would not open for writing")
                size = 4
            else:
                raise LoadError(f"rebase type {kind} is not modelled")
            fmt = "<Q" if size == 8 else "<I"
            value = struct.unpack(fmt, uc.mem_read(where, size))[0]
            uc.mem_write(where, struct.pack(fmt, (value + self.slide) & (2 ** (8 * size) - 1)))

    def _resolve(self, ordinal, symbol):
        if ordinal != 1:
            raise LoadError(f"{symbol} binds to library ordinal {ordinal}, not to libSystem")
        return self.system.address_of(symbol)

    def _bind(self):
        for seg_index, offset, ordinal, symbol, kind, addend in self.image.binds("bind"):
            if kind != BIND_TYPE_POINTER:
                raise LoadError(f"bind type {kind} is not modelled")
            where = self.slide + self.image.address(seg_index, offset)
            self.machine.write_pointer(where, self._resolve(ordinal, symbol) + addend)

    def bind_lazy(self, cache, info_offset):
        """What dyld_stub_binder does: bind one lazy pointer, give its target."""
        data_segs = [s for s in self.image.segments if s.initprot & VM_PROT_WRITE]
        if not any(self.slide + s.vmaddr <= cache < self.slide + s.vmaddr + s.vmsize for s in data_segs):
            raise LoadError(f"the stub helper's image cache 0x{cache:x} is not in this image's data")
        entries = self.image.binds("lazy_bind", pos=info_offset, lazy_one=True)
        if len(entries) != 1:
            raise LoadError(f"lazy bind info at {info_offset} binds {len(entries)} pointers")
        seg_index, offset, ordinal, symbol, _, _ = entries[0]
        target = self._resolve(ordinal, symbol)
        self.machine.write_pointer(self.slide + self.image.address(seg_index, offset), target)
        return target

    def initializers(self):
        for seg in self.image.segments:
            for section in seg.sections:
                if section.flags & SECTION_TYPE == S_MOD_INIT_FUNC_POINTERS:
                    for at in range(section.addr, section.addr + section.size, self.image.ptr):
                        yield self.machine.read_pointer(self.slide + at)


def _prot(vm):
    prot = 0
    if vm & 1:
        prot |= unicorn.UC_PROT_READ
    if vm & 2:
        prot |= unicorn.UC_PROT_WRITE
    if vm & 4:
        prot |= unicorn.UC_PROT_EXEC
    return prot


class Fault(Exception):
    """Something a real process would have died of, or a broken contract."""


class Machine:
    """What every machine shares: the libSystem traps, memory, pointers."""

    MODELS = 0x70000000  # one trap address per libSystem function
    STACK = 0x7F000000
    STACK_SIZE = 0x100000
    HOST_RETURN = 0x70200000

    def __init__(self, arch, mode, trap_code, pointer, pages=()):
        """`trap_code` fills the code pages: only reached if a model fails to return."""
        self.uc = unicorn.Uc(arch, mode)
        for base in (self.MODELS, self.HOST_RETURN, *pages):
            self.uc.mem_map(base, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
            self.uc.mem_write(base, trap_code * (PAGE // len(trap_code)))
        self.uc.mem_map(self.STACK, self.STACK_SIZE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        self.pointer = pointer
        self.handlers = []
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self._trap, begin=self.MODELS, end=self.MODELS + PAGE - 1)
        self.loaded = None

    # Memory.
    def read_pointer(self, at):
        return struct.unpack(self.pointer, self.uc.mem_read(at, struct.calcsize(self.pointer)))[0]

    def write_pointer(self, at, value):
        self.uc.mem_write(at, struct.pack(self.pointer, value & ((1 << 8 * struct.calcsize(self.pointer)) - 1)))

    # libSystem's side.
    def trap(self, handler):
        """A new trap address whose calls go to `handler`."""
        self.handlers.append(handler)
        return self.MODELS + 16 * (len(self.handlers) - 1)

    def binder_for(self, loaded):
        self.loaded = loaded

    def _trap(self, uc, address, size, user):
        index = (address - self.MODELS) // 16
        if (address - self.MODELS) % 16 or index >= len(self.handlers):
            raise Fault(f"a jump into libSystem at 0x{address:x}, where no function starts")
        self.handlers[index](self)


class I386(Machine):
    """32-bit x86: cdecl for libSystem, stdcall for the entry points."""

    cputype = CPU_TYPE_I386
    THUNKS = 0x70100000  # code the models return through

    def __init__(self):
        super().__init__(unicorn.UC_ARCH_X86, unicorn.UC_MODE_32, b"\xF4", "<I", (self.THUNKS,))  # hlt
        # A double comes back in st(0): fld qword [scratch]; ret.
        self.scratch = self.THUNKS + 0x800
        self.uc.mem_protect(self.THUNKS, PAGE, unicorn.UC_PROT_ALL)
        self.uc.mem_write(self.THUNKS, b"\xDD\x05" + struct.pack("<I", self.scratch) + b"\xC3")

    def stub_binder(self):
        def bind(machine):
            esp = machine.uc.reg_read(x86_const.UC_X86_REG_ESP)
            # [esp] the image cache, [esp+4] the lazy info offset, then the
            # caller's return address: the caller's stack is misaligned here
            # unless it was aligned at its call, which dyld's movdqa needs.
            if (esp + 8 + 4) % 16:
                raise Fault("a lazily bound call with the stack not 16-byte aligned")
            cache, offset = struct.unpack("<2I", machine.uc.mem_read(esp, 8))
            target = machine.loaded.bind_lazy(cache, offset)
            machine.uc.reg_write(x86_const.UC_X86_REG_ESP, esp + 8)
            machine.uc.reg_write(x86_const.UC_X86_REG_EIP, target)
        return self.trap(bind)

    def call_site_aligned(self):
        return (self.uc.reg_read(x86_const.UC_X86_REG_ESP) + 4) % 16 == 0

    def arg(self, i):
        esp = self.uc.reg_read(x86_const.UC_X86_REG_ESP)
        return struct.unpack("<I", self.uc.mem_read(esp + 4 + 4 * i, 4))[0]

    def arg_int(self, i):
        value = self.arg(i)
        return value - (1 << 32) if value & 0x80000000 else value

    def arg_double(self, i):
        esp = self.uc.reg_read(x86_const.UC_X86_REG_ESP)
        return struct.unpack("<d", self.uc.mem_read(esp + 4 + 4 * i, 8))[0]

    def variadic_arg(self, fixed, i):
        return self.arg(fixed + i)

    def return_int(self, value):
        self.uc.reg_write(x86_const.UC_X86_REG_EAX, value & 0xFFFFFFFF)
        self._ret()

    def return_double(self, value):
        self.uc.mem_write(self.scratch, struct.pack("<d", value))
        self.uc.reg_write(x86_const.UC_X86_REG_EIP, self.THUNKS)

    def _ret(self):
        esp = self.uc.reg_read(x86_const.UC_X86_REG_ESP)
        self.uc.reg_write(x86_const.UC_X86_REG_EIP, self.read_pointer(esp))
        self.uc.reg_write(x86_const.UC_X86_REG_ESP, esp + 4)

    # The host's side.
    KEPT = (x86_const.UC_X86_REG_EBX, x86_const.UC_X86_REG_ESI, x86_const.UC_X86_REG_EDI, x86_const.UC_X86_REG_EBP)

    def call(self, function, args, stdcall=False, misalign=0):
        """Calls `function` with 32-bit `args` as a host would; returns EAX.

        `misalign`: how many bytes the arguments lie off 16-byte alignment. With stdcall the
        callee must pop its arguments; EBX, ESI, EDI and EBP must survive.
        """
        # The ABI wants the arguments 16-byte aligned at the call.
        start = self.STACK + self.STACK_SIZE - 0x100 - (4 * len(args) + 15) // 16 * 16 - misalign
        frame = struct.pack("<I", self.HOST_RETURN) + b"".join(struct.pack("<I", a & 0xFFFFFFFF) for a in args)
        esp = start - 4
        self.uc.mem_write(esp, frame)
        sentinels = (0x0B0B0B0B, 0x51515151, 0xD1D1D1D1, 0xEBEBEBEB)
        for reg, value in zip(self.KEPT, sentinels):
            self.uc.reg_write(reg, value)
        self.uc.reg_write(x86_const.UC_X86_REG_ESP, esp)
        self.uc.emu_start(function, self.HOST_RETURN)
        after = self.uc.reg_read(x86_const.UC_X86_REG_ESP)
        popped = after - esp - 4
        expected = 4 * len(args) if stdcall else 0
        if popped != expected:
            raise Fault(f"the callee popped {popped} bytes of arguments, not {expected}")
        for reg, value in zip(self.KEPT, sentinels):
            if self.uc.reg_read(reg) != value:
                raise Fault("a callee-saved register (EBX, ESI, EDI, EBP) was not kept")
        return self.uc.reg_read(x86_const.UC_X86_REG_EAX)


class Machine64(Machine):
    """What the two 64-bit machines share beyond that."""

    def __init__(self, arch, mode, trap_code):
        super().__init__(arch, mode, trap_code, "<Q")

    def arg_int(self, i):
        value = self.arg(i) & 0xFFFFFFFF
        return value - (1 << 32) if value & 0x80000000 else value

    def check_kept(self, sentinels):
        for reg, value in sentinels.items():
            if self.uc.reg_read(reg) != value:
                raise Fault("a callee-saved register was not kept")


class X8664(Machine64):
    """x86-64, the System V convention Apple uses: arguments in registers,
    variadic ones too, doubles in xmm0 and xmm1."""

    cputype = CPU_TYPE_X86_64
    ARGS = (x86_const.UC_X86_REG_RDI, x86_const.UC_X86_REG_RSI, x86_const.UC_X86_REG_RDX,
            x86_const.UC_X86_REG_RCX, x86_const.UC_X86_REG_R8, x86_const.UC_X86_REG_R9)
    KEPT = (x86_const.UC_X86_REG_RBX, x86_const.UC_X86_REG_RBP, x86_const.UC_X86_REG_R12,
            x86_const.UC_X86_REG_R13, x86_const.UC_X86_REG_R14, x86_const.UC_X86_REG_R15)

    def __init__(self):
        super().__init__(unicorn.UC_ARCH_X86, unicorn.UC_MODE_64, b"\xF4")

    def stub_binder(self):
        def bind(machine):
            rsp = machine.uc.reg_read(x86_const.UC_X86_REG_RSP)
            # [rsp] the image cache, [rsp+8] the lazy info offset, then the
            # caller's return address.
            if (rsp + 16 + 8) % 16:
                raise Fault("a lazily bound call with the stack not 16-byte aligned")
            cache, offset = struct.unpack("<2Q", machine.uc.mem_read(rsp, 16))
            target = machine.loaded.bind_lazy(cache, offset)
            machine.uc.reg_write(x86_const.UC_X86_REG_RSP, rsp + 16)
            machine.uc.reg_write(x86_const.UC_X86_REG_RIP, target)
        return self.trap(bind)

    def call_site_aligned(self):
        return (self.uc.reg_read(x86_const.UC_X86_REG_RSP) + 8) % 16 == 0

    def arg(self, i):
        return self.uc.reg_read(self.ARGS[i])

    def variadic_arg(self, fixed, i):
        return self.arg(fixed + i)

    def arg_double(self, i):
        bits = self.uc.reg_read(x86_const.UC_X86_REG_XMM0 + i) & 0xFFFFFFFFFFFFFFFF
        return struct.unpack("<d", struct.pack("<Q", bits))[0]

    def _ret(self):
        rsp = self.uc.reg_read(x86_const.UC_X86_REG_RSP)
        self.uc.reg_write(x86_const.UC_X86_REG_RIP, self.read_pointer(rsp))
        self.uc.reg_write(x86_const.UC_X86_REG_RSP, rsp + 8)

    def return_int(self, value):
        self.uc.reg_write(x86_const.UC_X86_REG_RAX, value & 0xFFFFFFFFFFFFFFFF)
        self._ret()

    def return_double(self, *values):
        for i, value in enumerate(values):
            self.uc.reg_write(x86_const.UC_X86_REG_XMM0 + i, struct.unpack("<Q", struct.pack("<d", value))[0])
        self._ret()

    def call(self, function, args, stdcall=False, misalign=0):
        if stdcall:
            raise ValueError("stdcall is 32-bit x86 alone")
        rsp = self.STACK + self.STACK_SIZE - 0x100 - misalign - 8
        self.write_pointer(rsp, self.HOST_RETURN)
        for reg, value in zip(self.ARGS, args):
            self.uc.reg_write(reg, value)
        sentinels = {reg: 0x5EC0_0000_0000_0000 + i for i, reg in enumerate(self.KEPT)}
        for reg, value in sentinels.items():
            self.uc.reg_write(reg, value)
        self.uc.reg_write(x86_const.UC_X86_REG_RSP, rsp)
        self.uc.emu_start(function, self.HOST_RETURN)
        if self.uc.reg_read(x86_const.UC_X86_REG_RSP) != rsp + 8:
            raise Fault("the stack pointer did not come back")
        self.check_kept(sentinels)
        return self.uc.reg_read(x86_const.UC_X86_REG_RAX)


class Arm64(Machine64):
    """arm64 as Apple calls it: arguments in x0-x7 and d0-d7, but every
    variadic argument on the stack, in 8-byte slots."""

    cputype = CPU_TYPE_ARM64
    KEPT = tuple(arm64_const.UC_ARM64_REG_X19 + i for i in range(10)) + (arm64_const.UC_ARM64_REG_X29,)

    def __init__(self):
        super().__init__(unicorn.UC_ARCH_ARM64, unicorn.UC_MODE_ARM, b"\x00\x00\x20\xd4")  # brk #0

    def _x(self, i):
        return arm64_const.UC_ARM64_REG_X0 + i

    def stub_binder(self):
        def bind(machine):
            sp = machine.uc.reg_read(arm64_const.UC_ARM64_REG_SP)
            if sp % 16:
                raise Fault("a lazily bound call with the stack not 16-byte aligned")
            # stp x16, x17: [sp] the lazy info offset, [sp+8] the image cache.
            offset, cache = struct.unpack("<2Q", machine.uc.mem_read(sp, 16))
            target = machine.loaded.bind_lazy(cache, offset & 0xFFFFFFFF)
            machine.uc.reg_write(arm64_const.UC_ARM64_REG_SP, sp + 16)
            machine.uc.reg_write(arm64_const.UC_ARM64_REG_PC, target)
        return self.trap(bind)

    def call_site_aligned(self):
        return self.uc.reg_read(arm64_const.UC_ARM64_REG_SP) % 16 == 0

    def arg(self, i):
        return self.uc.reg_read(self._x(i))

    def variadic_arg(self, fixed, i):
        sp = self.uc.reg_read(arm64_const.UC_ARM64_REG_SP)
        return self.read_pointer(sp + 8 * i)

    def arg_double(self, i):
        bits = self.uc.reg_read(arm64_const.UC_ARM64_REG_D0 + i)
        return struct.unpack("<d", struct.pack("<Q", bits & 0xFFFFFFFFFFFFFFFF))[0]

    def _ret(self):
        self.uc.reg_write(arm64_const.UC_ARM64_REG_PC, self.uc.reg_read(arm64_const.UC_ARM64_REG_X30))

    def return_int(self, value):
        self.uc.reg_write(self._x(0), value & 0xFFFFFFFFFFFFFFFF)
        self._ret()

    def return_double(self, *values):
        for i, value in enumerate(values):
            self.uc.reg_write(arm64_const.UC_ARM64_REG_D0 + i, struct.unpack("<Q", struct.pack("<d", value))[0])
        self._ret()

    def call(self, function, args, stdcall=False, misalign=0):
        if stdcall or misalign:
            raise ValueError("arm64 has no stdcall, and its stack is always 16-byte aligned")
        sp = self.STACK + self.STACK_SIZE - 0x100
        for i, value in enumerate(args):
            self.uc.reg_write(self._x(i), value)
        sentinels = {reg: 0xA64_0000_0000 + i for i, reg in enumerate(self.KEPT)}
        for reg, value in sentinels.items():
            self.uc.reg_write(reg, value)
        self.uc.reg_write(arm64_const.UC_ARM64_REG_SP, sp)
        self.uc.reg_write(arm64_const.UC_ARM64_REG_X30, self.HOST_RETURN)
        self.uc.emu_start(function, self.HOST_RETURN)
        if self.uc.reg_read(arm64_const.UC_ARM64_REG_SP) != sp:
            raise Fault("the stack pointer did not come back")
        self.check_kept(sentinels)
        return self.uc.reg_read(self._x(0))
