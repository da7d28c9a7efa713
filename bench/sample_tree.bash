# Shared by the folder-size and ZIP benchmarks (sourced, not run): make_sample_tree DIR writes 200,000
# files of 0 to 4095 bytes into 400 folders two levels below DIR.
make_sample_tree() {
  python3 - "$1" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(400):
    folder = os.path.join(root, f"d{d:03}", f"sub{d % 7}")
    os.makedirs(folder)
    for f in range(500):
        with open(os.path.join(folder, f"f{f:04}.txt"), "wb") as out:
            out.write(b"x" * ((d * 500 + f) % 4096))
PY
}
