#!/usr/bin/env python3
"""Writes the synthetic flash-profile set shipped with the sources (data/profiles/synthetic/).

The bodies are placeholders: pseudo-random bytes in place of the drive-side flash routines a real
product supplies. The set keeps the shape the program relies on: 237 index entries with unique keys,
84 bodies of 314 to 4098 bytes (185,110 bytes in all), adjacent entries sharing a body, and the
telling rows at entries 0, 1, 2, 4, 21..25 and 236. Run it again only to change that shape.
"""
import os
import random
import sys

ENTRIES, BODIES, TOTAL = 237, 84, 185_110
rng = random.Random(20261212)

# Body sizes: fixed ones for the telling rows and the framings the tests need.
fixed = {0: 314, 1: 452, 2: 1280, 3: 1280, 4: 1280, 5: 1001, 6: 4098, 19: 2050, 83: 3002}
sizes = [fixed.get(b, 0) for b in range(BODIES)]
free = [b for b in range(BODIES) if b not in fixed]
remaining = TOTAL - sum(sizes)
for i, b in enumerate(free):
    left = len(free) - i
    if left == 1:
        sizes[b] = remaining
    else:
        target = remaining // left
        sizes[b] = max(314, min(4000, target + rng.randrange(-600, 601))) & ~1
    remaining -= sizes[b]
assert sum(sizes) == TOTAL and all(314 <= s <= 4098 for s in sizes), sizes

# Entries per body: 0, 1, 2 alone; 3 and 4 share body 3; body 4 serves entries 5 and 6; bodies 5..18
# one entry each (7..20); body 19 serves 21..25; bodies 20..82 the entries 26..235; body 83 entry 236.
blob_of = [0, 1, 2, 3, 3, 4, 4] + list(range(5, 19)) + [19] * 5
per = [3] * 63
for i in range(210 - sum(per)):
    per[i] += 1
for k, count in enumerate(per):
    blob_of += [20 + k] * count
blob_of.append(83)
assert len(blob_of) == ENTRIES and blob_of == sorted(blob_of) and set(blob_of) == set(range(BODIES))

telling = {0: (0xDA, 0xC8, 0x00, 0x00), 1: (0xBF, 0xB4, 0x00, 0x00), 2: (0xBF, 0xD6, 0x00, 0x01),
           4: (0x37, 0x8C, 0x00, 0x01), 21: (0x6A, 0xBF, 0x00, 0x09), 236: (0x8C, 0x13, 0x00, 0x45)}
makers = [0xBF, 0xC2, 0xEF, 0x1C, 0x01, 0x8C, 0x9D, 0x20, 0x37, 0xC8]
keys, used = [], set(telling.values())
for e in range(ENTRIES):
    if e in telling:
        keys.append(telling[e])
        continue
    while True:
        key = (makers[e % len(makers)], rng.randrange(0x10, 0xF0), 0x00, rng.randrange(0x01, 0x40))
        if key not in used:
            break
    used.add(key)
    keys.append(key)

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../data/profiles/synthetic")
with open(os.path.join(out, "index.txt"), "w") as f:
    f.write("# Flash-profile index: entry, the four identification bytes, body size, body number.\n")
    f.write("# Entries that share a body are adjacent and carry its size.\n")
    for e in range(ENTRIES):
        k = " ".join(f"{b:02X}" for b in keys[e])
        f.write(f"{e:3d}  {k}  {sizes[blob_of[e]]:4d}  {blob_of[e]:2d}\n")
with open(os.path.join(out, "bodies.bin"), "wb") as f:
    for b in range(BODIES):
        f.write(bytes(rng.randrange(256) for _ in range(sizes[b])))
