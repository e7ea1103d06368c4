// Writes docs/shortcuts.md from the page's keymap (src/model/keymap.ts), the
// table the key handlers and the "?" sheet read. Run by "npm run build";
// with --check it writes nothing and fails when the file is not what the
// keymap makes (the page.shortcuts-doc-current test).
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { runnerImport } from 'vite';
import { webDir } from './storedPage.mjs';

const docPath = join(webDir, '..', 'docs', 'shortcuts.md');

/** A table cell: the text as it stands, with the characters a Markdown table reads escaped. */
function cell(text) {
  return text.replace(/\\/g, '\\\\').replace(/\|/g, '\\|');
}

/** The keys as code, so that "<", "[" or "*" stay what they are. */
function keysCell(text) {
  const ticks = text.includes('`') ? '``' : '`';
  return `${ticks}${cell(text)}${ticks}`;
}

function shortcutsMarkdown(keymap) {
  const lines = [
    '<!-- Written by web/scripts/shortcuts-doc.mjs from web/src/model/keymap.ts ("npm run build" in web/); do not edit. -->',
    '',
    '# Keyboard shortcuts',
    '',
    'Tavro shows the same list: press ?, or choose Shortcuts in the settings.',
  ];
  for (const group of keymap) {
    lines.push('', `## ${group.title}`, '', '| Keys | What it does |', '| --- | --- |');
    for (const row of group.rows) lines.push(`| ${keysCell(row.keys)} | ${cell(row.what)} |`);
  }
  return `${lines.join('\n')}\n`;
}

try {
  const { module } = await runnerImport(join(webDir, 'src', 'model', 'keymap.ts'), { root: webDir, logLevel: 'warn', configFile: false });
  const text = shortcutsMarkdown(module.keymap);
  if (process.argv.includes('--check')) {
    const current = existsSync(docPath) ? readFileSync(docPath, 'utf8') : '';
    if (current !== text) {
      console.error('shortcuts-doc: docs/shortcuts.md is not what the keymap makes; run "npm run build" in web/ and commit it');
      process.exitCode = 1;
    } else {
      console.log('shortcuts-doc: docs/shortcuts.md matches the keymap');
    }
  } else {
    mkdirSync(dirname(docPath), { recursive: true });
    writeFileSync(docPath, text);
    console.log('shortcuts-doc: wrote docs/shortcuts.md');
  }
} catch (error) {
  console.error(`shortcuts-doc: ${error.message}`);
  process.exitCode = 1;
}
