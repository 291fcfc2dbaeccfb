#!/usr/bin/env python3
"""Writes the assembly of a program's stand-ins for the C functions of shared libraries that
it opens only when it first calls one of them:

    lazy_stubs.py OUTPUT.S LIBRARY...

Each exported function of each LIBRARY (C names only; C++ and weak symbols are left out, so
that no inline function of the program binds to a library) gets a stub of the same name. The
stub jumps through a slot of its own; an empty slot is filled by pelnor_lazy_resolve (the
program's EngineLibrary), which opens the library by its soname and looks the name up. Every
stub and slot lives in a section of its own, so that the link keeps only those the program
calls. The stubs are hidden: a shared library that the program links and that defines or calls a
function of the same name binds to its own or to the real one, never to a stub. x86-64 only.
"""
import re
import subprocess
import sys


def soname(path):
    dynamic = subprocess.run(["readelf", "-d", path], check=True, capture_output=True,
                             text=True).stdout
    found = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic)
    if not found:
        sys.exit(f"lazy_stubs: {path} has no soname")
    return found.group(1)


def functions(path):
    listing = subprocess.run(["nm", "-D", "--defined-only", "--without-symbol-versions", path],
                             check=True, capture_output=True, text=True).stdout
    names = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in ("T", "i") and not fields[2].startswith("_"):
            names.append(fields[2])
    return sorted(set(names))


# Saves the argument registers (and %rax, the vector count of a variadic call) around the
# resolver, which gets the slot in %rdi. The stub's call leaves the stack 16-aligned here.
BIND = """\
    .text
    .p2align 4
    .type pelnor_lazy_bind,@function
pelnor_lazy_bind:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %r10
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call pelnor_lazy_resolve@PLT
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %r10
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    ret
    .size pelnor_lazy_bind, .-pelnor_lazy_bind
"""

# The slot, then the offset from there to the library's soname, then the function's name.
STUB = """\
    .section .text.pelnor_lazy.{name},"ax",@progbits
    .globl {name}
    .hidden {name}
    .type {name},@function
    .p2align 4
{name}:
    movq .Lslot{index}(%rip), %r11
    testq %r11, %r11
    jz 1f
    jmpq *%r11
1:  leaq .Lslot{index}(%rip), %r11
    call pelnor_lazy_bind
    jmpq *.Lslot{index}(%rip)
    .size {name}, .-{name}
    .section .data.pelnor_lazy.{name},"aw",@progbits
    .p2align 3
.Lslot{index}:
    .quad 0
    .long .Lsoname{library} - .
    .asciz "{name}"
"""


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: lazy_stubs.py OUTPUT.S LIBRARY...")
    parts = [BIND]
    seen = set()
    index = 0
    for number, path in enumerate(sys.argv[2:]):
        parts.append(f'    .section .rodata.pelnor_lazy.soname{number},"a",@progbits\n'
                     f'.Lsoname{number}:\n    .asciz "{soname(path)}"\n')
        for name in functions(path):
            if name in seen:
                continue
            seen.add(name)
            parts.append(STUB.format(name=name, index=index, library=number))
            index += 1
    parts.append('    .section .note.GNU-stack,"",@progbits\n')
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("".join(parts))


main()
