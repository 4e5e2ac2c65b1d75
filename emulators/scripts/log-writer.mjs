// Appends its input to a log file and never fails on it: a service process whose output is a file
// dies on the first write to a full disk, one whose output is this pipe only loses log lines, and
// the log says how many once writing works again.
// Usage: PROGRAM 2>&1 | node scripts/log-writer.mjs FILE
import fs from "node:fs";

const file = process.argv[2];
let fd = -1;
let lost = 0;

function write(data) {
  try {
    if (fd < 0) fd = fs.openSync(file, "a");
    if (lost > 0) {
      fs.writeSync(fd, `log: ${lost} bytes of output were lost to a write error (full disk?)\n`);
      lost = 0;
    }
    for (let offset = 0; offset < data.length;) offset += fs.writeSync(fd, data, offset);
  } catch {
    lost += data.length;
  }
}

process.stdin.on("data", write);
process.stdin.on("end", () => process.exit(0));
// The end of the program it writes for closes the pipe; a signal to the group must not cut that short.
process.on("SIGTERM", () => {});
process.on("SIGINT", () => {});
