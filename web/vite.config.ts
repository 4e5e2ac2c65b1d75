import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vitest/config';
import { buildIdentity, runtimeConfig } from './build-tools/settings';
import { pageBuildPlugin } from './build-tools/page-build-plugin';

const identity = buildIdentity();

export default defineConfig(({ mode }) => ({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  // Local-only tools (web/local) are loaded behind this flag, so a production bundle drops them.
  define: { __OSTRELLE_LOCAL_BUILD__: JSON.stringify(process.env.OSTRELLE_WEB_MODE !== 'production') },
  plugins: [vue(), tailwindcss(), ...(mode === 'test' ? [] : [pageBuildPlugin(runtimeConfig(identity), identity)])],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 1500,
  },
  // The development server may read the modules shared with the service beside the client's own.
  server: { host: '127.0.0.1', port: 3000, strictPort: true, fs: { allow: ['.', '../contract'] } },
  preview: { host: '127.0.0.1', port: 4173, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
    testTimeout: 60_000,
    setupFiles: ['tests/setup.ts'],
  },
}));
