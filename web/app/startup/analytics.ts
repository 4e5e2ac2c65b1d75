// Page-view analytics, loaded only when a site id is set. A failing script never stops start-up.
import type { Router } from 'vue-router';
import type { RuntimeConfig } from '../../core/config/runtime';

interface PageViews {
  trackPageview?: (options?: { url?: string }) => void;
}

declare global {
  interface Window {
    pageViews?: PageViews;
  }
}

export function installAnalytics(router: Router, config: RuntimeConfig): void {
  const { siteId, scriptUrl, manual } = config.analytics;
  if (!siteId || !scriptUrl) return;
  const script = document.createElement('script');
  script.src = scriptUrl;
  script.defer = true;
  script.dataset.site = siteId;
  script.dataset.auto = 'false';
  script.onerror = () => console.warn('Analytics did not load');
  document.head.appendChild(script);
  if (manual) return;
  router.afterEach((to, from) => {
    if (to.path !== from.path) window.pageViews?.trackPageview?.({ url: to.fullPath });
  });
}
