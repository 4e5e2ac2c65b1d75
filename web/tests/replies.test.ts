// Each action's reply is read once, in `sendAction`: a reply of the wrong shape fails there, naming the
// callable, the action and the field, instead of reaching a screen as a wrong value.
import { describe, expect, it } from 'vitest';
import { sendAction, type ActionCallable, type ActionOf, type CallableClient } from '../core/gateway/callables';

/** A client whose every call answers `reply`, as the functions client hands it over. */
const answering = (reply: unknown): CallableClient => ({ call: async () => ({ data: reply }) });

function send<C extends ActionCallable>(callable: C, action: ActionOf<C>, reply: unknown) {
  return sendAction(answering(reply), callable, action);
}

// Replies that the callers once took as they came: each read as a wrong value downstream (an invalid
// date, a number for a token, a text in a list of ids) or as nothing at all, without a word.
const MALFORMED: Array<[string, ActionCallable, string, unknown, RegExp]> = [
  [
    'an invitation that expires at no time',
    'dailyInvitation',
    'INVITATION_CREATE',
    { invitations: [{ code: 'c1', expiresAt: { _seconds: 'soon' } }] },
    /dailyInvitation INVITATION_CREATE: reply\.invitations\[0\]\.expiresAt is not a time/,
  ],
  [
    'an invitation without its code',
    'dailyInvitation',
    'INVITATION_CREATE',
    { invitations: [{ expiresAt: { _seconds: 1 } }] },
    /reply\.invitations\[0\]\.code is not an invitation code/,
  ],
  [
    'invitations that are no list',
    'dailyInvitation',
    'INVITATION_CREATE',
    { invitations: { code: 'c1' } },
    /reply\.invitations is not a list/,
  ],
  [
    "an invitation's organization by a number",
    'dailyInvitation',
    'INVITATION_GET',
    { invitation: { code: 'c1' }, organization: { name: 7 } },
    /reply\.organization\.name is not a text/,
  ],
  ['a token that is a number', 'dailyUser', 'CREATE_CUSTOM_TOKEN', { token: 7 }, /reply\.token is not a text/],
  [
    'a deletion asked for at no time',
    'dailyUser',
    'DELETE_USER_STATUS',
    { doc: { requestedAt: 'yesterday' } },
    /reply\.doc\.requestedAt is not a time/,
  ],
  ['a snapshot that is no text', 'dailyInit', 'MARKDOWN_SNAPSHOT', { text: '# Team' }, /reply is not a text/],
  ['goals that are no list', 'dailyGoals', 'FETCH_GOALS', { goals: [] }, /dailyGoals FETCH_GOALS: reply is not a list/],
  ['a goal without its id', 'dailyGoals', 'GET_GOAL', { title: 'Ship' }, /reply\.id is not an id/],
  [
    'a comment without its owner',
    'dailyReactions',
    'FETCH_COMMENTS',
    [{ id: 'c1', resourceId: 'w1', parentId: null }],
    /reply\[0\]\.ownerId is not a text/,
  ],
  [
    'reactions whose givers are a text, not a list',
    'dailyReactions',
    'FETCH_REACTIONS',
    { w1: { reactions: { '+1': 'u1' } } },
    /reply\.w1\.reactions\.\+1 is not a list/,
  ],
  [
    'a saved channel that is none',
    'labels',
    'UPSERT_LABEL',
    { name: 'Design' },
    /labels UPSERT_LABEL: reply is not a channel/,
  ],
  [
    'surveys that are a map',
    'surveys',
    'FETCH_SURVEYS',
    { s1: { id: 's1', title: 'Pulse' } },
    /surveys FETCH_SURVEYS: reply is not a list/,
  ],
  [
    'a Jira check that is no flag',
    'JiraCloudFunction',
    'check-access',
    { success: 'yes' },
    /reply\.success is not true or false/,
  ],
  ['a Jira address by a number', 'JiraCloudFunction', 'authorize-address', { url: 42 }, /reply\.url is not a text/],
  [
    'a connection state that is a text',
    'slackHelpers',
    'check-slack-connected-for-label',
    { connected: 'no' },
    /reply\.connected is not true or false/,
  ],
  [
    'kept follow-ups that are no list',
    'dailyAiChat',
    'REPORT_ACTION_GET_ALL',
    { success: true, reportActions: 'none' },
    /reply\.reportActions is not a list/,
  ],
  ['a reply that is a text', 'dailyUser', 'UPDATE_USER_IN_APP_REVIEW', 'ok', /reply is not an object/],
];

describe('replies read at the gateway', () => {
  it.each(MALFORMED)('%s fails naming the field', async (_case, callable, action, reply, message) => {
    await expect(send(callable, action as never, reply)).rejects.toThrow(message);
    await expect(send(callable, action as never, reply)).rejects.toMatchObject({ name: 'ReplyError' });
  });

  it("reads an invitation's expiry as a time", async () => {
    const reply = await sendAction(
      answering({ invitations: [{ code: 'c1', expiresAt: { _seconds: 1_700_000_000, _nanoseconds: 5e8 } }] }),
      'dailyInvitation',
      'INVITATION_CREATE',
    );
    expect(reply.invitations).toEqual([{ code: 'c1', expiresAt: new Date(1_700_000_000_500) }]);
  });

  // An absent reply is what the callers always took as "nothing": it stays that.
  it.each([
    ['dailyUser', 'CREATE_CUSTOM_TOKEN', { token: undefined }],
    ['dailyInvitation', 'INVITATION_CREATE', { invitations: [] }],
    ['JiraCloudFunction', 'update-cloudId', { success: false }],
    ['dailyAiChat', 'REPORT_ACTION_STORE', null],
    ['dailyReactions', 'GET_COMMENT', null],
  ] as Array<[ActionCallable, string, unknown]>)('%s %s reads null as nothing', async (callable, action, read) => {
    expect(await send(callable, action as never, null)).toEqual(read);
  });

  it('keeps the fields a record carries beyond the ones it checks', async () => {
    const reply = await sendAction(
      answering({ id: 'g1', title: 'Ship', advice: 'Start small', summary: { goal: 'Ship' } }),
      'dailyGoals',
      'GET_GOAL',
    );
    expect(reply).toEqual({ id: 'g1', title: 'Ship', advice: 'Start small', summary: { goal: 'Ship' } });
  });
});
