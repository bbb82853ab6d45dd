#!/usr/bin/env python3
"""Generated wildcard cases for Like, answered by Python's fnmatch over bytes ("*" any run,
"?" one byte). Patterns and texts use ASCII only, where the character-boundary rule of
Like has nothing to say. One case per line: pattern TAB text TAB 0 or 1. Fixed seed."""
import fnmatch
import random

rng = random.Random(3535)
lines = []
for _ in range(4000):
    pattern = ''.join(rng.choice('AAB*?x') for _ in range(rng.randint(0, 7)))
    text = ''.join(rng.choice('AABxy') for _ in range(rng.randint(0, 9)))
    lines.append('%s\t%s\t%d' % (pattern, text, fnmatch.fnmatchcase(text, pattern)))
print('\n'.join(lines))
