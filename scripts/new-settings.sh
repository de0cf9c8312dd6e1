#!/usr/bin/env bash
# Writes a new installation settings file with keys of its own: the signing
# key ([signing], a fresh 1024-bit RSA key) and the general cipher key
# ([keys] ChaveCifraGeral), which a company needs to finalize and print its
# documents. The file is made readable by its owner only; an existing file is
# never overwritten. Point WCORVELIN_CONFIG at it.
#   bash scripts/new-settings.sh ~/.config/wcorvelin.conf
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: bash scripts/new-settings.sh FILE" >&2
  exit 2
fi
file=$1
if [ -e "$file" ]; then
  echo "new-settings: $file exists already; it is left as it is" >&2
  exit 1
fi
umask 077
python3 - "$file" <<'PY'
import base64, os, secrets, sys
from cryptography.hazmat.primitives.asymmetric import rsa

def text(n):
    return base64.b64encode(n.to_bytes((n.bit_length() + 7) // 8, "big")).decode()

key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
p = key.private_numbers()
pub = p.public_numbers
letters = "abcdefghijkmnpqrstuvwxyz23456789"
general = "".join(secrets.choice(letters) for _ in range(16))
body = (
    "[signing]\n"
    f"Modulus={text(pub.n)}\nExponent={text(pub.e)}\nP={text(p.p)}\nQ={text(p.q)}\n"
    f"DP={text(p.dmp1)}\nDQ={text(p.dmq1)}\nInverseQ={text(p.iqmp)}\nD={text(p.d)}\n"
    "[keys]\n"
    f"ChaveCifraGeral={general}\n"
)
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
with os.fdopen(fd, "w") as f:
    f.write(body)
PY
echo "new-settings: wrote $file (readable by its owner only); use it with: export WCORVELIN_CONFIG=$file"
