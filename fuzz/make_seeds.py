#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that take made-up inputs.

    fuzz/make_seeds.py [FUZZ_BUILD_DIR]

flash_worker, sysfs and pack_regions get their seeds from this file. port_engine and
mtk_driver record theirs from the simulator: with a fuzz build's folder given (build/fuzz), the
script runs those two targets once with the variable that makes them write their seeds.
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# flash_worker: run byte, drive byte, then (commands passed untouched, action, parameters).
RUN_BOOT, RUN_READBACK, RUN_REVISION, RUN_HANDSHAKE = 0x01, 0x02, 0x04, 0x08
RUN_MARKER, RUN_CLOSING = 0x40, 0x80
DRIVE_BANKED, DRIVE_REVERSED, DRIVE_ENCIPHERED, DRIVE_NO_PROFILE = 0x04, 0x08, 0x10, 0x20


def fault(untouched, action, *parameters):
    return struct.pack(">HB", untouched, action) + bytes(parameters)


def flash_worker():
    checks = RUN_READBACK | RUN_REVISION
    write("flash_worker", "clean_single_pass", bytes([checks, 0x00]))
    write("flash_worker", "clean_every_step",
          bytes([checks | RUN_BOOT | RUN_HANDSHAKE | 0x10 | RUN_MARKER | RUN_CLOSING, 0x01 | DRIVE_NO_PROFILE]))
    write("flash_worker", "banked_enciphered_reversed",
          bytes([checks, 0x03 | DRIVE_BANKED | DRIVE_REVERSED | DRIVE_ENCIPHERED]))
    write("flash_worker", "two_bank_image", bytes([checks | RUN_BOOT, 0x01]))
    # A chunk and a commit answered GOOD but never carried out, with and without the read-back check.
    write("flash_worker", "lying_write", bytes([checks, 0x00]) + fault(13, 6))
    write("flash_worker", "lying_commit", bytes([checks, 0x00]) + fault(39, 6))
    write("flash_worker", "lying_commit_readback_only", bytes([RUN_READBACK, 0x00]) + fault(39, 6))
    write("flash_worker", "lying_write_unchecked", bytes([RUN_REVISION, DRIVE_NO_PROFILE]) + fault(8, 6))
    # Failures, time-outs and a short read-back in the transfer.
    write("flash_worker", "failing_chunks",
          bytes([checks, 0x00]) + fault(7, 1, 0x00, 0x04, 0x00, 0x01) + fault(3, 3) + fault(5, 5, 0x40) +
          fault(7, 2, 0x80, 0x03, 0x0C, 0x00))
    # A chunk altered on its way out, then a block of the read-back altered on its way in.
    write("flash_worker", "altered_data",
          bytes([checks, 0x00]) + fault(9, 7, 0x00, 0x10, 0x01) + fault(40, 8, 0x00, 0x20, 4, 1, 2, 3, 4))
    write("flash_worker", "vanishing_drive", bytes([checks, 0x00]) + fault(60, 9))


SYSFS_MACHINE = """%l sys/block/sr0/device ../../devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0
%d sys/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0
%f sys/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/type
5
%f sys/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/delete
%l sys/class/scsi_generic/sg2/device ../../../devices/usb1/host7/target7:0:0/7:0:0:0
%f sys/devices/usb1/host7/target7:0:0/7:0:0:0/type
5
%l sys/class/scsi_device/1:0:0:0/device ../../../devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0
%d sys/class/scsi_host/host1
%f sys/class/scsi_host/host1/scan
%f sys/class/scsi_host/host7/scan
%f dev/sr0
%f dev/sg2
%f proc/ioports
0000-0cf7 : PCI Bus 0000:00
  0170-0177 : 0000:00:1f.1
    0170-0177 : ata_piix
  01f0-01f7 : 0000:00:1f.1
    01f0-01f7 : ata_piix
  0376-0376 : ata_piix
  c000-c007 : pata_via
  c400-c40f : ahci
"""

SYSFS_POWER = """%f sys/class/power_supply/AC/type
Mains
%f sys/class/power_supply/AC/online
0
%f sys/class/power_supply/BAT0/type
Battery
%f sys/class/power_supply/BAT0/status
Discharging
%f sys/class/power_supply/BAT0/capacity
31
%f sys/class/power_supply/BAT1/type
Battery
%f sys/class/power_supply/BAT1/capacity_level
Critical
%f sys/class/power_supply/hidpp_battery_0/type
Battery
%f sys/class/power_supply/hidpp_battery_0/scope
Device
"""


def sysfs():
    write("sysfs", "machine", SYSFS_MACHINE)
    write("sysfs", "power_supply", SYSFS_POWER)
    write("sysfs", "empty", "")


# pack_regions: cut byte, then (selector, offset, length, bytes).
def patch(selector, offset, data):
    return struct.pack(">BIB", selector, offset, len(data)) + data


def pack_regions():
    write("pack_regions", "packaged", b"\x00")
    write("pack_regions", "cut_through_the_drivers", b"\x30")
    # A second copy of the block's first key in the header, and a changed option text.
    write("pack_regions", "stray_key", b"\x00" + patch(5, 16, b"FW_CONSTRAINTS=") + patch(0, 0x100, b"OPTION=1"))
    write("pack_regions", "changed_sizes", b"\x00" + patch(2, 0, b"\xff" * 16) + patch(3, 16, b"DRIVER_NT_SIZE=99999"))


def recorded(build):
    for target, variable in (("port_engine", "ZERFIN_PORT_ENGINE_SEEDS"), ("mtk_driver", "ZERFIN_MTK_DRIVER_SEEDS")):
        binary = os.path.join(build, "fuzz", target + "_fuzz")
        if not os.access(binary, os.X_OK):
            print(f"{binary}: not built, its seeds are left as they are", file=sys.stderr)
            continue
        environment = dict(os.environ, **{variable: os.path.join(CORPUS, target)})
        subprocess.run([binary, "-runs=0"], env=environment, check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    flash_worker()
    sysfs()
    pack_regions()
    if len(sys.argv) > 1:
        recorded(sys.argv[1])
