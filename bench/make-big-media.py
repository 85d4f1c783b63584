#!/usr/bin/env python3
"""Usage: make-big-media.py FOLDER PICTURE COUNT PER_WORD

Fills FOLDER with COUNT pictures of COUNT/PER_WORD made-up words (`bakomi_1.png` ...), hard links to
PICTURE, as a large photo folder looks to the word index. The words are the same on every run.
"""
import os
import random
import sys

folder, source, count, per_word = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
random.seed(5)
syllables = [c + v for c in 'bdfgklmnprstvz' for v in 'aeiou']
os.makedirs(folder, exist_ok=True)
words = set()
while len(words) < count // per_word:
    words.add(''.join(random.choice(syllables) for _ in range(4 if count // per_word > 20000 else 3)))
# A file takes at most 65,000 links: a fresh copy of the picture every 50,000, kept two folders up
# (beside the media folder, where the index does not look).
outside = os.path.dirname(os.path.dirname(os.path.abspath(folder)))
made = 0
for w in sorted(words):
    for k in range(1, per_word + 1):
        if made % 50000 == 0:
            origin = os.path.join(outside, f'picture-{made}.png')
            with open(source, 'rb') as src, open(origin, 'wb') as dst:
                dst.write(src.read())
        os.link(origin, os.path.join(folder, f'{w}_{k}.png'))
        made += 1
