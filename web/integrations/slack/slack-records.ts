// Slack records as the service sends them (read in the gateway's replies), and the redirect's outcome.

export { readSlackAuthState, readSlackUsers } from '../../core/gateway/replies';
export type { SlackAuthState, SlackInstallation, SlackUser } from '../../core/gateway/replies';

/**
 * Whether the service's Slack redirect reported a failure: it names one in the `error` query value.
 * The word elsewhere in the address (a channel id such as "errors") is none.
 */
export function slackRedirectFailed(query: Record<string, unknown>): boolean {
  const value = query.error;
  return (typeof value === 'string' && value !== '') || (Array.isArray(value) && value.some((v) => v));
}
