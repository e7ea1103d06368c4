// Starts the bridge host program (tools/bridge_host.cpp) in a home folder of
// its own and reads its start URL; it reports native calls, dialogs and
// reload requests line by line, and takes commands on its standard input.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// JUCE's properties file holding the user-interface settings object.
function uiSettingsXml(settings) {
  const escaped = JSON.stringify(settings)
    .replaceAll('&', '&amp;')
    .replaceAll('"', '&quot;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;');
  return `<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="ui" val="${escaped}"/>\n</PROPERTIES>\n`;
}

/**
 * options.args: extra arguments ("--play"); options.uiSettings: an object
 * stored as the user-interface settings before the host starts.
 */
export async function startBridgeHost(options = {}) {
  const program = process.env.TAVRO_BRIDGE_HOST;
  if (!program) throw new Error('TAVRO_BRIDGE_HOST must name the tavro-bridge-host program');

  const home = mkdtempSync(join(tmpdir(), 'tavro-host-home-'));
  const kits = join(home, 'kits');
  mkdirSync(kits);
  if (options.uiSettings) {
    const folder = join(home, '.config', 'Marrow Works', 'Tavro');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'UI.settings'), uiSettingsXml(options.uiSettings));
  }

  const env = { ...process.env, HOME: home };
  delete env.XDG_CONFIG_HOME;
  const child = spawn(program, ['--kits', kits, ...(options.args ?? [])], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env,
  });
  const calls = [];
  const lines = [];
  const waiters = new Set();
  const input = createInterface({ input: child.stdout });

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the bridge host printed no URL')), 15000);
    child.once('exit', (code) => reject(new Error(`the bridge host stopped (${code})`)));
    input.on('line', (line) => {
      if (line.startsWith('url ')) {
        clearTimeout(timer);
        resolve(line.slice(4));
        return;
      }
      if (line.startsWith('call ')) calls.push(line.slice(5));
      lines.push(line);
      for (const waiter of waiters) waiter();
    });
  });

  return {
    url,
    home,
    kits,
    calls,
    lines,
    command(line) {
      child.stdin.write(`${line}\n`);
    },
    /** Resolves when the host has printed a line that passes the test. */
    waitForLine(test, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = lines.find(test);
          if (found === undefined) return;
          waiters.delete(check);
          clearTimeout(timer);
          resolve(found);
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error('the bridge host did not print the expected line'));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}
