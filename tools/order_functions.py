#!/usr/bin/env python3
"""Writes the order in which the linker lays out qevnet's functions.

A static program's code is paged in by the kernel in large pieces around
each first touch, so how much of it is resident depends on where the code a
run executes lies: scattered, every piece of the binary is touched before
the first key wait. This runs a Release qevnet under callgrind, on a
terminal and as a door, and lists the functions they execute in the order:
start-up to the first key wait (terminal, then door), then typing and the
end. The other processors' variants of the C library's string functions
follow, so that a machine choosing another variant still finds it near.

Usage: tools/order_functions.py BUILD-DIR [OUTPUT]
  BUILD-DIR: a Release build (make bench builds one in build/bench).
  OUTPUT: default cmake/qevnet_function_order.txt in the source tree.
Needs valgrind. A stale list costs only locality: functions it does not name
are laid out after the ones it does.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORM = os.path.join(SOURCE_DIR, "demo", "QEVNET.DAT")
ANSWERS = [b"Order Run", b"Nowhere", b"1990", b"None", b"None", b"Sometimes", b"Yes", b"No", b"Thanks"]
SIZE_QUESTION = b"\x1b[6n"
SIZE_ANSWER = b"\x1b[25;80R"
CALLER_SOCKET = 3


def callgrind(program, out, args):
    return ["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
            "--callgrind-out-file=" + out, program] + args


def read_until_quiet(fd, quiet=1.5, limit=60.0, answer=None):
    """Reads what the program sends until it has been quiet for `quiet` s."""
    seen = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return seen
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return seen
        if not chunk:
            return seen
        seen += chunk
        if answer and SIZE_QUESTION in chunk:
            answer()
    sys.exit("order_functions: the program did not settle within %d s" % limit)


def dump_now(pid):
    subprocess.run(["callgrind_control", "-d", str(pid)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def type_answers(write, fd, answer=None):
    for line in ANSWERS:
        write(line + b"\r")
        read_until_quiet(fd, quiet=0.5, answer=answer)
    write(b"\r")  # a key for a closing text that waits for one


def terminal_run(program, directory):
    out = os.path.join(directory, "terminal.cg")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execvp("valgrind", callgrind(program, out, []))
    os.set_blocking(fd, True)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    read_until_quiet(fd, limit=120)
    dump_now(pid)
    type_answers(lambda b: os.write(fd, b), fd)
    read_until_quiet(fd, quiet=1.0)
    os.waitpid(pid, 0)
    return out


def door_run(program, directory):
    out = os.path.join(directory, "door.cg")
    drop_file = os.path.join(directory, "door32.sys")
    with open(drop_file, "w", newline="") as f:
        f.write("2\r\n%d\r\n38400\r\nOrder Board\r\n1\r\nOrder Caller\r\norder\r\n100\r\n60\r\n1\r\n1\r\n"
                % CALLER_SOCKET)
    # Both ends first move above the caller's descriptor, which may be one of them.
    first, second = socket.socketpair()
    ours = socket.socket(fileno=fcntl.fcntl(first.fileno(), fcntl.F_DUPFD_CLOEXEC, 10))
    theirs = fcntl.fcntl(second.fileno(), fcntl.F_DUPFD_CLOEXEC, 10)
    first.close()
    second.close()
    os.dup2(theirs, CALLER_SOCKET, inheritable=True)
    os.close(theirs)
    child = subprocess.Popen(callgrind(program, out, ["--door", drop_file]), cwd=directory,
                             pass_fds=(CALLER_SOCKET,), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(CALLER_SOCKET)
    fd = ours.fileno()
    read_until_quiet(fd, limit=120, answer=lambda: ours.sendall(SIZE_ANSWER))
    dump_now(child.pid)
    type_answers(ours.sendall, fd)
    read_until_quiet(fd, quiet=1.0)
    ours.close()
    child.wait(timeout=60)
    return out


def functions_in(path):
    """Function names of a callgrind file with cost, in the order they appear."""
    names, order = {}, []
    for line in open(path, errors="replace"):
        match = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not match:
            continue
        kind, number, name = match.groups()
        if name:
            names[number] = name
        if kind == "fn" and number in names and names[number] not in order:
            order.append(names[number])
    return order


def parts(path):
    """The start-up dump (PATH.1) first, then the rest of the run (PATH)."""
    return functions_in(path + ".1") + functions_in(path)


def symbols(program):
    text = subprocess.run(["nm", "--defined-only", program], check=True, capture_output=True,
                          text=True).stdout
    code, ifuncs = set(), set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) != 3:
            continue
        if fields[1] in "tTwW":
            code.add(fields[2])
        elif fields[1] == "i":
            ifuncs.add(fields[2])
    return code, ifuncs


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(SOURCE_DIR, "cmake",
                                                                 "qevnet_function_order.txt")
    program = os.path.abspath(os.path.join(build, "qevnet"))
    if not shutil.which("valgrind"):
        sys.exit("order_functions: needs valgrind")
    code, ifuncs = symbols(program)
    with tempfile.TemporaryDirectory() as directory:
        shutil.copy(FORM, os.path.join(directory, "QEVNET.DAT"))
        terminal = terminal_run(program, directory)
        door = door_run(program, directory)
        start = functions_in(terminal + ".1") + functions_in(door + ".1")
        rest = functions_in(terminal) + functions_in(door)
    listed = []
    for name in start + rest:
        if name in code and name not in listed:
            listed.append(name)
    variants = []
    for ifunc in sorted(ifuncs):
        family = sorted(s for s in code if s.startswith("__" + ifunc + "_"))
        if any(s in listed for s in family):
            variants += [s for s in family if s not in listed and s not in variants]
    with open(output, "w") as f:
        f.write("\n".join(listed + variants) + "\n")
    print("order_functions: %d functions run, %d variants after them -> %s"
          % (len(listed), len(variants), os.path.relpath(output, SOURCE_DIR)))


if __name__ == "__main__":
    main()
