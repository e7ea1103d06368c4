import { defineConfig } from 'vitest/config';
import { viteSingleFile } from 'vite-plugin-singlefile';
import pkg from './package.json';

// One self-contained HTML file: scripts and styles inlined, nothing fetched.
// scripts/pack.mjs then adds the content policy and makes the stored form.
// The unit tests (test/) run in Node with Vitest.
export default defineConfig({
  plugins: [viteSingleFile({ removeViteModuleLoader: true })],
  // The page's version is its package's, which a test keeps equal to the program's.
  define: { __TAVRO_VERSION__: JSON.stringify(pkg.version) },
  build: {
    target: 'es2020',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
  },
  test: {
    include: ['test/**/*.test.ts'],
    setupFiles: ['test/setup.ts'],
    environment: 'node',
  },
});
