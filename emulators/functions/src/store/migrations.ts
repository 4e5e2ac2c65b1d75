// Schema steps, applied in order and never edited once released: add a new step instead. A step is
// SQL, or a function where rows must be carried over by rules SQL cannot state.
// emulators/README.md documents the resulting tables for the other servers that read them.
import type { Database } from "better-sqlite3";
import { slackChannelName } from "./slack-names";

export const MIGRATIONS: (string | ((db: Database) => void))[] = [
  `
  CREATE TABLE users (
    uid TEXT PRIMARY KEY,
    email TEXT,
    display_name TEXT,
    photo_url TEXT,
    registered_at INTEGER,
    active_organization_id TEXT,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE organizations (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    timezone TEXT,
    logo_url TEXT,
    archived INTEGER NOT NULL DEFAULT 0,
    integrations TEXT NOT NULL DEFAULT '[]',
    created_by TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
  );
  CREATE TABLE organization_attributes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    record TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX organization_attributes_by_org ON organization_attributes(organization_id, id);
  CREATE TABLE members (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('owner', 'member')),
    joined_at INTEGER NOT NULL,
    PRIMARY KEY (organization_id, uid)
  );
  CREATE INDEX members_by_uid ON members(uid);
  CREATE TABLE profiles (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    attributes TEXT NOT NULL DEFAULT '{}',
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (organization_id, uid)
  );
  CREATE TABLE labels (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    owner_id TEXT NOT NULL,
    visibility TEXT NOT NULL DEFAULT 'organization',
    members TEXT NOT NULL DEFAULT '[]',
    record TEXT NOT NULL,
    created_seconds INTEGER NOT NULL,
    created_nanos INTEGER NOT NULL
  );
  CREATE INDEX labels_by_org ON labels(organization_id, created_seconds);
  CREATE TABLE widgets (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    owner_id TEXT NOT NULL,
    daily_type TEXT NOT NULL,
    permissions TEXT NOT NULL DEFAULT 'organization',
    label_id TEXT,
    record TEXT NOT NULL,
    created_seconds INTEGER NOT NULL,
    created_nanos INTEGER NOT NULL,
    updated_seconds INTEGER NOT NULL,
    updated_nanos INTEGER NOT NULL
  );
  CREATE INDEX widgets_by_org_created ON widgets(organization_id, created_seconds DESC, created_nanos DESC);
  CREATE INDEX widgets_by_owner ON widgets(organization_id, owner_id, daily_type, created_seconds);
  CREATE TABLE invitations (
    code TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    created_by TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
  );
  CREATE INDEX invitations_by_org ON invitations(organization_id, created_by, expires_at);
  CREATE TABLE notifications (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    record TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX notifications_by_user ON notifications(organization_id, uid, created_at DESC);
  CREATE TABLE goals (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    owner_id TEXT NOT NULL,
    record TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE INDEX goals_by_owner ON goals(organization_id, owner_id, created_at DESC);
  `,
  // Comments and reactions on entries (`dailyReactions`).
  `
  CREATE TABLE comments (
    id TEXT PRIMARY KEY,
    widget_id TEXT NOT NULL REFERENCES widgets(id) ON DELETE CASCADE,
    owner_id TEXT NOT NULL,
    parent_id TEXT,
    comment TEXT,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    created_seconds INTEGER NOT NULL,
    created_nanos INTEGER NOT NULL,
    updated_seconds INTEGER NOT NULL
  );
  CREATE INDEX comments_by_widget ON comments(widget_id, created_seconds DESC, created_nanos DESC);
  CREATE TABLE reactions (
    resource_id TEXT NOT NULL,
    resource_type TEXT NOT NULL CHECK (resource_type IN ('widget', 'comment')),
    widget_id TEXT NOT NULL REFERENCES widgets(id) ON DELETE CASCADE,
    reaction_type TEXT NOT NULL,
    value TEXT NOT NULL,
    uid TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (resource_id, reaction_type, value, uid)
  );
  CREATE INDEX reactions_by_widget ON reactions(widget_id);
  `,
  // Account deletion requests and in-app review data, one row per user (`dailyUser`).
  `
  CREATE TABLE deletion_requests (
    uid TEXT PRIMARY KEY,
    feedback TEXT NOT NULL,
    requested_seconds INTEGER NOT NULL,
    requested_nanos INTEGER NOT NULL
  );
  CREATE TABLE in_app_reviews (
    uid TEXT PRIMARY KEY,
    record TEXT NOT NULL,
    updated_at INTEGER NOT NULL
  );
  `,
  // Goals' updates, reports with the follow-ups kept from them, AI agents and surveys.
  `
  ALTER TABLE goals ADD COLUMN updated_at INTEGER;
  CREATE TABLE reports (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    owner_id TEXT,
    title TEXT NOT NULL,
    result TEXT NOT NULL,
    is_json INTEGER NOT NULL CHECK (is_json IN (0, 1)),
    created_seconds INTEGER NOT NULL,
    created_nanos INTEGER NOT NULL
  );
  CREATE INDEX reports_by_org ON reports(organization_id, owner_id, created_seconds DESC);
  CREATE TABLE report_actions (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    label TEXT NOT NULL,
    report_id TEXT NOT NULL REFERENCES reports(id) ON DELETE CASCADE,
    state TEXT NOT NULL CHECK (state IN ('initial', 'hidden')),
    ai_chat_id TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    UNIQUE (organization_id, uid, label)
  );
  CREATE TABLE agents (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    owner_id TEXT NOT NULL,
    record TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
  );
  CREATE INDEX agents_by_org ON agents(organization_id, created_at);
  CREATE TABLE surveys (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    id TEXT NOT NULL,
    record TEXT NOT NULL,
    created_by TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (organization_id, id)
  );
  CREATE INDEX surveys_by_id ON surveys(id);
  `,
  // Slack and Jira: the connections' one-use states, the Slack installation with its users and
  // channels, each member's Jira grant and the tasks mirrored from Jira. Tokens are stored sealed.
  `
  ALTER TABLE organizations ADD COLUMN slack_installation_id TEXT;
  CREATE TABLE integration_states (
    state TEXT PRIMARY KEY,
    provider TEXT NOT NULL CHECK (provider IN ('slack', 'jira')),
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    return_origin TEXT NOT NULL,
    expires_at INTEGER NOT NULL
  );
  CREATE TABLE slack_installations (
    id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL UNIQUE REFERENCES organizations(id) ON DELETE CASCADE,
    team_id TEXT NOT NULL,
    bot_token TEXT NOT NULL,
    selected_members TEXT NOT NULL DEFAULT '[]',
    installed_by TEXT NOT NULL,
    created_at INTEGER NOT NULL
  );
  CREATE TABLE slack_users (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    remote_user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    email TEXT,
    image TEXT,
    PRIMARY KEY (organization_id, remote_user_id)
  );
  CREATE TABLE slack_channels (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    channel_id TEXT NOT NULL,
    PRIMARY KEY (organization_id, name)
  );
  CREATE TABLE jira_grants (
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    uid TEXT NOT NULL,
    access_token TEXT NOT NULL,
    refresh_token TEXT,
    resources TEXT NOT NULL DEFAULT '[]',
    cloud_id TEXT,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (organization_id, uid)
  );
  -- The link outlives its task: the client deletes the task first, then the issue in Jira.
  CREATE TABLE jira_issues (
    widget_id TEXT PRIMARY KEY,
    organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    cloud_id TEXT NOT NULL,
    issue_key TEXT NOT NULL,
    UNIQUE (organization_id, cloud_id, issue_key)
  );
  `,
  // Slack channels kept by the channel's id, and a Jira sign-in's code bound to the state it came
  // back with. A Slack channel of before, kept by its Slack name, goes to the one channel whose
  // name gives that Slack name now; a name that two channels share, or none, links nothing (the
  // row stays, so the Slack channel is never taken over by name).
  (db) => {
    db.exec(`
      CREATE TABLE slack_label_channels (
        organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
        label_id TEXT NOT NULL,
        channel_id TEXT NOT NULL,
        PRIMARY KEY (organization_id, label_id)
      );
      ALTER TABLE integration_states ADD COLUMN code_hash TEXT;
      CREATE UNIQUE INDEX integration_states_by_code ON integration_states(code_hash);
    `);
    const labels = db.prepare("SELECT id, organization_id, record FROM labels").all() as {
      id: string;
      organization_id: string;
      record: string;
    }[];
    const named = labels.map((label) => {
      const name = (JSON.parse(label.record) as { name?: unknown }).name;
      return { ...label, slackName: typeof name === "string" ? slackChannelName(name) : null };
    });
    const rows = db.prepare("SELECT organization_id, name, channel_id FROM slack_channels").all() as {
      organization_id: string;
      name: string;
      channel_id: string;
    }[];
    const insert = db.prepare(
      "INSERT OR IGNORE INTO slack_label_channels (organization_id, label_id, channel_id) VALUES (?, ?, ?)",
    );
    for (const row of rows) {
      const owners = named.filter(
        (label) => label.organization_id === row.organization_id && label.slackName === row.name,
      );
      if (owners.length === 1) insert.run(row.organization_id, owners[0].id, row.channel_id);
    }
  },
  // The search index's outbox, filled with every entry once, so that entries whose index push was
  // lost before it existed are indexed again.
  `
  CREATE TABLE search_outbox (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    widget_id TEXT NOT NULL UNIQUE
  );
  CREATE TABLE search_pusher (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    holder TEXT,
    until_ms INTEGER NOT NULL DEFAULT 0
  );
  INSERT INTO search_pusher (id) VALUES (1);
  INSERT INTO search_outbox (widget_id) SELECT id FROM widgets ORDER BY created_seconds, created_nanos, id;
  `,
];
