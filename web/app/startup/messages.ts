// The message catalogue's two modules: vue-i18n with the one locale, messages loaded lazily.
import { createI18n } from 'vue-i18n';
import type { RuntimeConfig } from '../../core/config/runtime';

export async function createMessages(config: RuntimeConfig) {
  const locale = config.i18n.defaultLocale;
  const i18n = createI18n({
    legacy: false,
    locale,
    fallbackLocale: locale,
    messages: {},
    // A key missing from the catalogue shows as the key itself, quietly.
    missingWarn: false,
    fallbackWarn: false,
  });
  const messages = await import('../../core/messages/en');
  i18n.global.setLocaleMessage(locale, messages.default);
  return i18n;
}
