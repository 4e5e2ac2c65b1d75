// Copies the modules the web client and the service share (contract/ at the top of the repository)
// into src/contract, which tsc compiles with the rest. The copy is the build's: it is not tracked,
// and one left from an older contract is replaced whole.
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const from = join(here, "..", "..", "contract");
const to = join(here, "src", "contract");
const staging = `${to}.new`;

rmSync(staging, { recursive: true, force: true });
mkdirSync(staging, { recursive: true });
for (const name of readdirSync(from).filter((file) => file.endsWith(".ts"))) {
  const text = readFileSync(join(from, name), "utf8");
  writeFileSync(
    join(staging, name),
    `// A copy of contract/${name}, made by the build: change that file instead.\n${text}`,
  );
}
rmSync(to, { recursive: true, force: true });
renameSync(staging, to);
