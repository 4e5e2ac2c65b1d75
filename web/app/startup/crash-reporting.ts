// Crash reporting; with an empty DSN (the default) it stays off and nothing is loaded.
import type { App } from 'vue';
import type { Router } from 'vue-router';
import type { RuntimeConfig } from '../../core/config/runtime';
import { setCrashCapture } from '../../core/report-error';

export async function installCrashReporting(app: App, router: Router, config: RuntimeConfig): Promise<void> {
  if (!config.crashReporting.dsn) return;
  try {
    const reporter = await import('@sentry/vue');
    reporter.init({
      app,
      dsn: config.crashReporting.dsn,
      integrations: [reporter.browserTracingIntegration({ router }), reporter.replayIntegration()],
      replaysSessionSampleRate: 0.1,
      replaysOnErrorSampleRate: 1.0,
    });
    setCrashCapture((error) => reporter.captureException(error));
  } catch (error) {
    console.warn('Crash reporting did not start', error);
  }
}
