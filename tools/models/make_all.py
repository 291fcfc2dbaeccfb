#!/usr/bin/env python3
"""Writes every tiny test model into the folder given as the only argument.

Each gen_*.py beside this file has OUTPUTS (file names) and write(folder). A model is
written again only when one of its files is missing or older than its generator, so a
normal build costs nothing here.
"""
import importlib.util
import pathlib
import sys


def main() -> int:
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    here = pathlib.Path(__file__).resolve().parent
    for script in sorted(here.glob("gen_*.py")):
        spec = importlib.util.spec_from_file_location(script.stem, script)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        targets = [out / name for name in module.OUTPUTS]
        stamp = script.stat().st_mtime
        if all(t.exists() and t.stat().st_mtime >= stamp for t in targets):
            continue
        module.write(out)
        missing = [t.name for t in targets if not t.exists()]
        if missing:
            print(f"{script.name} did not write {missing}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
