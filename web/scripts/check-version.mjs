// Fails when the page's package version differs from the program's version
// (given by the build as the first argument).
import { readFileSync } from 'node:fs';

const expected = process.argv[2];
const { version } = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
if (version !== expected) {
  console.error(`web/package.json has version ${version}, the program ${expected}`);
  process.exit(1);
}
console.log(`page version ${version}`);
