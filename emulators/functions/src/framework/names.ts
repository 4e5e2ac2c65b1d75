// Channel names as people read them: the rule the web client's channel form checks by, shared with it
// (the build copies contract/ into src/contract).
export { nameKey, trimmedName } from "../contract/channel-name";
