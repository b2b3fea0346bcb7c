#!/usr/bin/env python3
"""zerfin-sim on a pseudo-terminal, answered as a user types.

- The waiting main window prints its choices once, though its 1 s timers keep the loop awake;
  the user's Update runs the update and the success box takes its OK.
- A run refused at start-up (no administrator) prints its refusal and nothing of the main window.
- Edition 1 after its update: the user's Reboot takes the simulated machine down, and the program
  ends with it, as Windows ends it.

Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

pack, mkimage, program, source = sys.argv[1:5]
work = tempfile.mkdtemp()
failures = []


def check(condition, what, output):
    if not condition:
        failures.append(what + "\n--- output ---\n" + output)


class Terminal:
    """The packaged program on a pseudo-terminal of its own."""

    def __init__(self, scenario):
        env = dict(os.environ, ZERFIN_SCENARIO=scenario, ZERFIN_SIM_REPORT="report.ini")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.execve("./zerfin-sim", ["./zerfin-sim", "/LOG"], env)
        self.output = b""
        self.status = None

    def read_for(self, seconds):
        """Collects what the program prints for `seconds`, or until it ends."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.status is None:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if data:
                    self.output += data
                    continue
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.text()

    def wait_for(self, pattern, seconds=60):
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.status is None:
            if re.search(pattern, self.text()):
                return True
            self.read_for(0.2)
        return re.search(pattern, self.text()) is not None

    def type(self, line):
        os.write(self.fd, (line + "\n").encode())

    def end(self, seconds=60):
        self.read_for(seconds)
        if self.status is None:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        return self.status

    def text(self):
        return self.output.decode(errors="replace").replace("\r\n", "\n")


def make_package(edit):
    """Packs the sample package, changed by `edit`, into ./zerfin-sim."""
    manifest = os.path.join(work, "package.ini")
    with open(os.path.join(source, "data", "manifests", "sample.ini")) as f:
        text = edit(f.read())
    with open(manifest, "w") as f:
        f.write(text)
    image = os.path.join(work, "firmware-1.06.bin")
    if not os.path.exists(image):
        subprocess.run([mkimage, image, str(1024 * 1024), "KALDORA", "DVD-RW KD-816S", "1.06", "816"], check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run([pack, manifest, program, os.path.join(work, "zerfin-sim")], check=True,
                   stdout=subprocess.DEVNULL)
    os.chmod(os.path.join(work, "zerfin-sim"), 0o755)


def without_automatic_start(text):
    # Option 7 off: the main window waits for the user.
    return re.sub(r"^(options = [01]{6})1", r"\g<1>0", text, flags=re.M)


def edition_1_with_reboot(text):
    # Option 6 on: the edition's reboot form after the update.
    text = re.sub(r"^edition = 0$", "edition = 1", text, flags=re.M)
    return re.sub(r"^(options = [01]{5})0", r"\g<1>1", text, flags=re.M)


def scenario(extra_machine_lines=""):
    with open(os.path.join(source, "data", "scenarios", "demo.ini")) as f:
        text = f.read()
    text = text.replace("[machine]\n", "[machine]\n" + extra_machine_lines, 1)
    path = os.path.join(work, "machine.ini")
    with open(path, "w") as f:
        f.write(text)
    return path


def waiting_main_window():
    term = Terminal(scenario())
    choices = r"\[1\] Update  \[2\] Close"
    term.wait_for(choices)
    # Four more seconds of waiting: the timers tick, the screen does not change.
    out = term.read_for(4)
    check(len(re.findall(choices, out)) == 1, "the waiting main window printed its choices %d times"
          % len(re.findall(choices, out)), out)
    check(out.rstrip().endswith(">"), "the prompt is not the last thing printed while the window waits", out)
    term.type("1")
    check(term.wait_for(r"Firmware has been updated successfully !"), "no success box after Update", term.text())
    term.type("1")
    status = term.end()
    out = term.text()
    check(status == 0, "the updated run ended with %r" % status, out)
    with open(os.path.join(work, "report.ini")) as f:
        report = f.read()
    check(re.search(r"^\[drive E\][^\[]*^revision = 1\.06$", report, re.M | re.S) is not None,
          "drive E does not report 1.06 after the update", report)


def refused_run():
    term = Terminal(scenario("admin = no\n"))
    check(term.wait_for(r"Access denied"), "no refusal printed", term.text())
    out = term.read_for(2)
    check("Optical Drive Firmware Update" not in out, "the refused run printed the main window", out)
    check(re.search(r"\[\s*\d+ %\]", out) is None, "the refused run printed a progress line", out)
    term.type("1")
    status = term.end()
    check(status == 259 % 256, "the refused run ended with %r" % status, term.text())


def reboot_ends_the_program():
    term = Terminal(scenario())
    check(term.wait_for(r"Please restart your computer"), "no reboot form after the update", term.text())
    term.wait_for(r"\[1\] Reboot")
    term.type("1")
    status = term.end(30)
    out = term.text()
    check(status == 0, "the run after Reboot ended with %r" % status, out)
    check("the session ends" in out, "the program did not say that the session ends", out)


try:
    make_package(without_automatic_start)
    waiting_main_window()
    refused_run()
    make_package(edition_1_with_reboot)
    reboot_ends_the_program()
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    for failure in failures:
        print("zerfin_sim_terminal_test: " + failure)
    sys.exit(1)
print("zerfin_sim_terminal_test: passed")
