import { defineConfig } from 'vitest/config';

// The page is served from the app's own origin (app://localhost/), so asset
// addresses stay absolute; nothing is inlined as data, so the asset table and
// the content security policy see every file.
export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  server: { port: 3310, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      onwarn(warning, warn) {
        // The libraries' "use client" markers mean nothing in a single-page bundle.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
});
