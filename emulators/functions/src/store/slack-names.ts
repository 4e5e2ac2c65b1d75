// Slack channel names: lower case, no blanks, at most 80 characters. Two channels' names may give
// the same Slack name ("Board Room", "board-room"), so a Slack channel is kept by the channel's id.
export const MAX_SLACK_CHANNEL_NAME_LENGTH = 80;

export function slackChannelName(name: string): string {
  return name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .slice(0, MAX_SLACK_CHANNEL_NAME_LENGTH);
}
