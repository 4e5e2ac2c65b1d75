// Channel names as people read them: the rule the service refuses a name by, shared with it.
export { nameKey, trimmedName } from '../../../contract/channel-name';
