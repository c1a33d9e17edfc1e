#!/usr/bin/env python3
"""Writes the order in which the linker lays out qevnet's functions.

A static program's code is paged in by the kernel in large pieces around
each first touch, so how much of it is resident depends on where the code a
run executes lies: scattered, nearly every piece of the binary is touched
before the first key wait, and a typed key's path spans many pages. This runs a Release qevnet on a terminal and as a
door, typing nine answers, and with the answers piped in, and lists the
functions executed: first those of a typed key, then those up to the first key
wait (and the whole piped run, as many such runs may start at once), then
those of the answers and the end. Three looks find
them:
  - callgrind: every function the runs execute;
  - the running program's own choices among the C library's variants of its
    string functions (read from the slots the start-up fills), as callgrind's
    simulated processor chooses others than the real one;
  - with perf, the functions whose code the kernel had to page in on the
    real processor, which catches what callgrind's runs took another way for.
    Run the script again after a rebuild: each round finds what the last
    one's layout left out.
The other variants of those string functions follow, so that a machine
choosing one of them still finds it near.

Usage: tools/order_functions.py BUILD-DIR [OUTPUT]
  BUILD-DIR: a Release build (make bench builds one in build/bench).
  OUTPUT: default cmake/qevnet_function_order.txt in the source tree.
Needs valgrind; perf is used when it can record page faults. A stale list
costs only locality: functions it does not name are laid out after it.
"""
import bisect
import fcntl
import os
import pty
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


def read_until_quiet(fd, quiet=1.5, limit=120.0, answer=None):
    """Reads what the program sends until it has been quiet for `quiet` s."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        if answer and SIZE_QUESTION in chunk:
            answer()
    sys.exit("order_functions: the program did not settle within %d s" % limit)


def type_answers(write, fd, after_keys, answer=None):
    # A few keys typed one by one, and taken out again: the path of a key.
    for key in b"typed\x7f\x7f\x7f\x7f\x7f":
        write(bytes([key]))
        read_until_quiet(fd, quiet=0.3, answer=answer)
    after_keys()
    for line in ANSWERS:
        write(line + b"\r")
        read_until_quiet(fd, quiet=0.5, answer=answer)
    write(b"\r")  # a key for a closing text that waits for one


def terminal_run(command, directory, at_first_wait, after_keys=lambda pid: None):
    """Runs COMMAND on a pseudo-terminal of 80x25; at_first_wait(pid) once painted,
    after_keys(pid) after a few keys typed into the first field."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    read_until_quiet(fd)
    at_first_wait(pid)
    type_answers(lambda b: os.write(fd, b), fd, lambda: after_keys(pid))
    read_until_quiet(fd, quiet=1.0)
    os.waitpid(pid, 0)
    os.close(fd)


def door_run(command, directory, at_first_wait, after_keys=lambda pid: None):
    """Runs COMMAND + --door as a board's door on a socket; at_first_wait(pid) once
    painted, after_keys(pid) after a few keys typed into the first field."""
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
    child = subprocess.Popen(command + ["--door", drop_file], cwd=directory, pass_fds=(CALLER_SOCKET,),
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(CALLER_SOCKET)
    fd = ours.fileno()
    read_until_quiet(fd, answer=lambda: ours.sendall(SIZE_ANSWER))
    at_first_wait(child.pid)
    type_answers(ours.sendall, fd, lambda: after_keys(child.pid))
    read_until_quiet(fd, quiet=1.0)
    ours.close()
    child.wait(timeout=60)


class Functions:
    """The program's functions by address, for naming the code an address lies in."""

    def __init__(self, program):
        text = subprocess.run(["nm", "--defined-only", "-n", program], check=True, capture_output=True,
                              text=True).stdout
        self.starts, self.names, self.ifuncs, self.code = [], [], set(), set()
        for line in text.splitlines():
            fields = line.split()
            if len(fields) != 3 or fields[1] not in "tTwWi":
                continue
            address, kind, name = int(fields[0], 16), fields[1], fields[2]
            if kind == "i":
                self.ifuncs.add(name)  # its resolver runs when the program starts
            self.code.add(name)
            if self.starts and self.starts[-1] == address:
                continue  # an alias: the first name stands for the code
            self.starts.append(address)
            self.names.append(name)

    def containing(self, address):
        at = bisect.bisect_right(self.starts, address) - 1
        return self.names[at] if at >= 0 else None

    def naming(self, addresses):
        listed = []
        for address in addresses:
            name = self.containing(address)
            if name and name not in listed:
                listed.append(name)
        return listed


def executed_addresses(path):
    """Addresses of the instructions a callgrind file counts, in the order they appear."""
    seen, order, last = set(), [], 0
    for line in open(path, errors="replace"):
        if line.startswith("calls="):
            fields = line.split()
            if len(fields) > 1 and fields[1].startswith("0x"):
                order.append(int(fields[1], 16))  # the callee's entry
            continue
        head = line.split(" ", 1)[0]
        if head.startswith("0x"):
            last = int(head, 16)
        elif head[:1] in "+-" and head[1:].isdigit():
            last += int(head)
        elif head != "*":
            continue
        if last not in seen:
            seen.add(last)
            order.append(last)
    return order


def piped_run(command, directory, at_first_wait, after_keys=None):
    """Runs COMMAND with the nine answers piped in and its output thrown away."""
    del at_first_wait, after_keys  # such a run never waits for a key
    answers = os.path.join(directory, "answers.txt")
    with open(answers, "wb") as f:
        f.write(b"".join(line + b"\r" for line in ANSWERS))
    with open(answers, "rb") as given:
        subprocess.run(command, cwd=directory, stdin=given, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)


def callgrind_look(program, directory, functions):
    """(a typed key's path, start-up, the rest) as callgrind sees them: terminal,
    door, then a piped run, which belongs with the start-ups (many of them may
    start at once)."""
    keys, start, rest = [], [], []
    for name, run in (("terminal", terminal_run), ("door", door_run), ("piped", piped_run)):
        out = os.path.join(directory, name + ".cg")
        command = ["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + out, program]
        dump = lambda pid: subprocess.run(["callgrind_control", "-d", str(pid)], check=True,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run(command, directory, dump, dump)
        if os.path.exists(out + ".2"):
            start += functions.naming(executed_addresses(out + ".1"))
            keys += functions.naming(executed_addresses(out + ".2"))
            rest += functions.naming(executed_addresses(out))
        else:
            start += functions.naming(executed_addresses(out))
    return keys, start, rest


def irelative_slots(program):
    text = subprocess.run(["readelf", "-rW", program], check=True, capture_output=True, text=True).stdout
    return [int(line.split()[0], 16) for line in text.splitlines() if "R_X86_64_IRELATIVE" in line]


def chosen_variants(program, directory, functions):
    """The string-function variants the real processor runs, from the filled slots."""
    slots = irelative_slots(program)
    chosen = []

    def read_slots(pid):
        with open("/proc/%d/mem" % pid, "rb") as memory:
            for slot in slots:
                memory.seek(slot)
                chosen.append(struct.unpack("<Q", memory.read(8))[0])

    door_run([program], directory, read_slots)
    return functions.naming(chosen)


def page_fault_look(program, directory, functions):
    """Functions whose code was paged in on the real processor, or [] without perf."""
    if not shutil.which("perf"):
        return []
    found = []
    for name, run in (("terminal", terminal_run), ("door", door_run), ("piped", piped_run)):
        data = os.path.join(directory, name + ".perf")
        command = ["perf", "record", "-q", "-e", "page-faults", "-c", "1", "-d", "-o", data, program]
        run(command, directory, lambda pid: None)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "ip,addr"], capture_output=True, text=True)
        if script.returncode != 0:
            return []
        for line in script.stdout.splitlines():
            fields = line.split()
            # A fault on fetching an instruction: the address is the instruction's own.
            if len(fields) == 2 and fields[0] == fields[1]:
                found.append(int(fields[0], 16))
    return functions.naming(found)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(SOURCE_DIR, "cmake",
                                                                 "qevnet_function_order.txt")
    program = os.path.abspath(os.path.join(sys.argv[1], "qevnet"))
    if not shutil.which("valgrind"):
        sys.exit("order_functions: needs valgrind")
    functions = Functions(program)
    with tempfile.TemporaryDirectory() as directory:
        shutil.copy(FORM, os.path.join(directory, "QEVNET.DAT"))
        keys, start, rest = callgrind_look(program, directory, functions)
        chosen = chosen_variants(program, directory, functions)
        faulted = page_fault_look(program, directory, functions)
    listed = []
    # A typed key's path first and close together, so that a key's code
    # spans few pages; it is part of the start-up's code besides.
    for name in keys + start + chosen + faulted + rest:
        if name in functions.code and name not in listed:
            listed.append(name)
    variants = []
    for ifunc in sorted(functions.ifuncs):
        family = sorted(s for s in functions.code if s.startswith("__" + ifunc + "_"))
        if any(s in listed for s in family):
            variants += [s for s in family if s not in listed and s not in variants]
    with open(output, "w") as f:
        f.write("\n".join(listed + variants) + "\n")
    print("order_functions: %d functions run (%d chosen variants, %d paged in), %d other variants after them -> %s"
          % (len(listed), len(chosen), len(faulted), len(variants), os.path.relpath(output, SOURCE_DIR)))


if __name__ == "__main__":
    main()
