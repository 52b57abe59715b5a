# Opens a TallowBrook backup file with its passphrase, as any program that knows the layout can:
# backup_open.py BACKUP_FILE PASSPHRASE OUT_ZIP. Exits 1 with a message on a wrong passphrase.
import base64
import hashlib
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def main():
    path, passphrase, out = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if len(lines) != 7 or lines[6] != b"" or lines[0] != b"TALLOWBROOK-BACKUP v1":
        sys.exit("not a six-line backup file")
    if lines[1] != b"scrypt N=32768 r=8 p=1 keylen=32" or lines[3] != b"cipher=aes-256-gcm" or lines[4] != b"---":
        sys.exit("unexpected header")
    salt = base64.b64decode(lines[2][len(b"salt="):], validate=True)
    key = hashlib.scrypt(passphrase.encode("utf-8"), salt=salt, n=32768, r=8, p=1, maxmem=64 * 1024 * 1024, dklen=32)
    raw = bytes.fromhex(lines[5].decode("ascii"))
    try:
        archive = AESGCM(key).decrypt(raw[:12], raw[12:], None)
    except InvalidTag:
        sys.exit("wrong passphrase or damaged file")
    with open(out, "wb") as f:
        f.write(archive)


main()
