#!/usr/bin/env python3
"""Checks the particle engine's numbers, printed by ParticleNumbersDump, with numpy:

  sort  numpy's argsort of the logged squared distances, far to near, names the particles in the order the fill
        wrote their quads (each quad's position is that particle's, to 1e-5), and each logged squared distance is
        the one numpy computes from the position and the camera;
  curl  the divergence of the curl noise by numpy's central differences (np.gradient) stays below 1 % of the
        field's own rate of change (the mean Frobenius norm of its Jacobian, by the same differences).

Usage: ParticleNumbersDump sort | check_particle_numbers.py sort
"""
import sys

import numpy as np

CAMERA = np.array([1.0, 2.0, -3.0])


def check_sort(lines):
    d = np.array([[float(w) for w in line.split()[1:]] for line in lines if line.startswith("d ")])
    q = np.array([[float(w) for w in line.split()[1:]] for line in lines if line.startswith("q ")])
    if len(d) == 0 or len(d) != len(q):
        return "expected as many quads as particles, got %d and %d" % (len(q), len(d))
    distances, positions = d[:, 0], d[:, 1:]
    computed = ((positions - CAMERA) ** 2).sum(axis=1)
    if not np.allclose(distances, computed, rtol=1e-5, atol=1e-4):
        return "a logged squared distance is not the position's"
    order = np.argsort(distances, kind="stable")[::-1]
    if not np.allclose(positions[order], q, atol=1e-5):
        first = int(np.argmax(np.abs(positions[order] - q).max(axis=1) > 1e-5))
        return "quad %d of the fill is not the particle numpy sorts there" % first
    print("sort: %d quads in numpy's order, far to near" % len(q))
    return None


def check_curl(lines):
    header = [line.split() for line in lines if line.startswith("g ")]
    if not header:
        return "no grid line"
    n, h = int(header[0][1]), float(header[0][2])
    c = np.array([[float(w) for w in line.split()[4:]] for line in lines if line.startswith("c ")])
    if len(c) != n ** 3:
        return "expected %d samples, got %d" % (n ** 3, len(c))
    field = c.reshape(n, n, n, 3)
    jacobian = [np.gradient(field[..., i], h, h, h) for i in range(3)]
    divergence = jacobian[0][0] + jacobian[1][1] + jacobian[2][2]
    norm = np.sqrt(sum(jacobian[i][j] ** 2 for i in range(3) for j in range(3)))
    # The one-sided differences at the grid's faces are only first-order accurate: the interior is checked.
    inner = (slice(1, -1),) * 3
    worst = float(np.abs(divergence[inner]).max())
    scale = float(norm[inner].mean())
    if not scale > 0.0:
        return "the field does not change"
    print("curl: largest divergence %.3g against a mean Jacobian norm of %.3g (%.2f %%)"
          % (worst, scale, 100.0 * worst / scale))
    if worst >= 0.01 * scale:
        return "the divergence reaches %.2f %% of the field's rate of change" % (100.0 * worst / scale)
    return None


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("sort", "curl"):
        print(__doc__)
        return 2
    lines = sys.stdin.read().splitlines()
    failure = check_sort(lines) if sys.argv[1] == "sort" else check_curl(lines)
    if failure:
        print("FAILED: " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
