// The organization's Slack installation, its workspace's users and the channels made for its own
// channels. The bot token is kept sealed.
import { statement } from "./db";
import { seal, unseal } from "./sealed";

export interface SlackInstallation {
  id: string;
  organizationId: string;
  teamId: string;
  botToken: string;
  selectedMembersIds: string[];
}

export interface SlackUser {
  remoteUserId: string;
  name: string;
  email: string | null;
  image: string | null;
}

interface InstallationRow {
  id: string;
  organization_id: string;
  team_id: string;
  bot_token: string;
  selected_members: string;
}

export function saveInstallation(installation: SlackInstallation, installedBy: string): void {
  statement(
    `INSERT INTO slack_installations (id, organization_id, team_id, bot_token, selected_members, installed_by, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT(organization_id) DO UPDATE SET id = excluded.id, team_id = excluded.team_id,
       bot_token = excluded.bot_token, selected_members = excluded.selected_members,
       installed_by = excluded.installed_by, created_at = excluded.created_at`,
  ).run(
    installation.id,
    installation.organizationId,
    installation.teamId,
    seal(installation.botToken),
    JSON.stringify(installation.selectedMembersIds),
    installedBy,
    Date.now(),
  );
  // A new workspace: the old one's channels and people mean nothing there, and the daily update
  // no longer names an installation.
  statement("DELETE FROM slack_channels WHERE organization_id = ?").run(installation.organizationId);
  statement("DELETE FROM slack_label_channels WHERE organization_id = ?").run(installation.organizationId);
  statement("DELETE FROM slack_users WHERE organization_id = ?").run(installation.organizationId);
  statement(
    "UPDATE organizations SET slack_installation_id = NULL WHERE id = ? AND slack_installation_id IS NOT ?",
  ).run(installation.organizationId, installation.id);
}

export function installationOf(organizationId: string): SlackInstallation | null {
  const row = statement("SELECT * FROM slack_installations WHERE organization_id = ?").get(organizationId) as
    InstallationRow | undefined;
  if (!row) return null;
  return {
    id: row.id,
    organizationId: row.organization_id,
    teamId: row.team_id,
    botToken: unseal(row.bot_token),
    selectedMembersIds: JSON.parse(row.selected_members) as string[],
  };
}

export function setSelectedMembers(organizationId: string, ids: string[]): void {
  statement("UPDATE slack_installations SET selected_members = ? WHERE organization_id = ?").run(
    JSON.stringify(ids),
    organizationId,
  );
}

export function saveSlackUsers(organizationId: string, users: SlackUser[]): void {
  const insert = statement(
    "INSERT OR REPLACE INTO slack_users (organization_id, remote_user_id, name, email, image) VALUES (?, ?, ?, ?, ?)",
  );
  for (const user of users) insert.run(organizationId, user.remoteUserId, user.name, user.email, user.image);
}

export function slackUsersOf(organizationId: string): SlackUser[] {
  const rows = statement(
    "SELECT remote_user_id, name, email, image FROM slack_users WHERE organization_id = ? ORDER BY remote_user_id",
  ).all(organizationId) as { remote_user_id: string; name: string; email: string | null; image: string | null }[];
  return rows.map((row) => ({ remoteUserId: row.remote_user_id, name: row.name, email: row.email, image: row.image }));
}

// The Slack channel made for one of the organization's channels, by the channel's id.
export function saveSlackChannel(organizationId: string, labelId: string, channelId: string): void {
  statement("INSERT OR REPLACE INTO slack_label_channels (organization_id, label_id, channel_id) VALUES (?, ?, ?)").run(
    organizationId,
    labelId,
    channelId,
  );
}

export function slackChannelOf(organizationId: string, labelId: string): string | null {
  const row = statement("SELECT channel_id FROM slack_label_channels WHERE organization_id = ? AND label_id = ?").get(
    organizationId,
    labelId,
  ) as { channel_id: string } | undefined;
  return row?.channel_id ?? null;
}

export function removeSlackChannel(organizationId: string, labelId: string): void {
  statement("DELETE FROM slack_label_channels WHERE organization_id = ? AND label_id = ?").run(organizationId, labelId);
}

// A Slack channel this organization made for any of its channels, now or before channels were kept
// by id: never taken over by another channel because of its name.
export function isKnownSlackChannel(organizationId: string, channelId: string): boolean {
  return (
    statement(
      `SELECT 1 FROM slack_label_channels WHERE organization_id = @organizationId AND channel_id = @channelId
       UNION ALL SELECT 1 FROM slack_channels WHERE organization_id = @organizationId AND channel_id = @channelId`,
    ).get({ organizationId, channelId }) !== undefined
  );
}

export function slackInstallationIdOf(organizationId: string): string | null {
  const row = statement("SELECT slack_installation_id FROM organizations WHERE id = ?").get(organizationId) as
    { slack_installation_id: string | null } | undefined;
  return row?.slack_installation_id ?? null;
}

export function setSlackInstallationId(organizationId: string, id: string | null): void {
  statement("UPDATE organizations SET slack_installation_id = ?, updated_at = ? WHERE id = ?").run(
    id,
    Date.now(),
    organizationId,
  );
}

// The organization's `integrations` list names each connected service once.
export function addIntegration(organizationId: string, key: string): void {
  const row = statement("SELECT integrations FROM organizations WHERE id = ?").get(organizationId) as
    { integrations: string } | undefined;
  if (!row) return;
  const keys = JSON.parse(row.integrations) as unknown[];
  if (keys.includes(key)) return;
  statement("UPDATE organizations SET integrations = ? WHERE id = ?").run(
    JSON.stringify([...keys, key]),
    organizationId,
  );
}

export function removeIntegration(organizationId: string, key: string): void {
  const row = statement("SELECT integrations FROM organizations WHERE id = ?").get(organizationId) as
    { integrations: string } | undefined;
  if (!row) return;
  const keys = (JSON.parse(row.integrations) as unknown[]).filter((k) => k !== key);
  statement("UPDATE organizations SET integrations = ? WHERE id = ?").run(JSON.stringify(keys), organizationId);
}
