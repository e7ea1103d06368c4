// Starts the bridge host program (tests/page/BridgeHostMain.cpp) and reads
// its start URL; commands go to its standard input.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export async function startBridgeHost() {
  const program = process.env.TAVRO_BRIDGE_HOST;
  if (!program) throw new Error('TAVRO_BRIDGE_HOST must name the tavro-bridge-host program');

  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const calls = [];
  const lines = createInterface({ input: child.stdout });

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the bridge host printed no URL')), 15000);
    child.once('exit', (code) => reject(new Error(`the bridge host stopped (${code})`)));
    lines.on('line', (line) => {
      if (line.startsWith('url ')) {
        clearTimeout(timer);
        resolve(line.slice(4));
      } else if (line.startsWith('call ')) {
        calls.push(line.slice(5));
      }
    });
  });

  return {
    url,
    calls,
    command(line) {
      child.stdin.write(`${line}\n`);
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}
