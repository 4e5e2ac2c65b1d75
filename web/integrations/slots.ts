// What the integrations offer the core: the Jira functions the widget operations and sign-out call.
import { offerJiraMirror } from '../core/widgets/jira-mirror';
import { jiraMirrorOf } from './jira/jira-functions';

export function offerIntegrationHooks(): void {
  offerJiraMirror(jiraMirrorOf);
}
