import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { sanitizeLabelTemplateForWidget, useLabelLastViewed } from '../../entries/composables/channel-read';
import {
  channelRecordOf,
  getDefaultLabel,
  isDuplicateLabelName,
  labelForUpsert,
  labelNameAccepted,
  mayRegroup,
} from '../../entries/channels/channel';
import { getLabelTemplate, labelTemplates } from '../../entries/channels/templates';
import { nameKey as webNameKey, trimmedName as webTrimmedName } from '../../entries/channels/channel-name';
import { nameKey as serviceNameKey, trimmedName as serviceTrimmedName } from '../../../contract/channel-name';
import {
  entriesByLabel,
  labelFromTemplate,
  lastEntryForLabel,
  saveFailureMessage,
  saveLabel,
} from '../../entries/channels/useLabels';
import { channelList, nowTimestamp } from '../../core/store/derived';
import { useDailyAppState } from '../../core/store/initialize';
import { createDaily } from '../../core/store/useDaily';
import { flush, heldCallables } from '../fixtures';

const ORG = 'org-1';
const UID = 'u1';

// The list the pages test against: the built-in channels around two of the organization's.
const labels = channelList(
  {
    activeOrganization: { id: ORG },
    labels: [
      { id: 'design', name: 'Design', organizationId: ORG },
      { id: 'elsewhere', name: 'Hiring', organizationId: 'org-2' },
    ],
  },
  UID,
  nowTimestamp(),
);

describe('channel names', () => {
  it.each([
    ['a new name', { name: 'Roadmap' }, false],
    ['another letter case of a channel', { name: 'dESIGN' }, true],
    ['the channel itself under its own name', { id: 'design', name: 'Design' }, false],
    ['another channel under that name', { id: 'other', name: 'design' }, true],
    ['the "Daily Update" template unrenamed', { name: 'Daily Update' }, true],
    ['"uncategorized" in any case', { name: 'UnCategorized' }, true],
    ['"Meeting notes", which has no organization', { name: 'Meeting notes' }, false],
    ["another organization's name", { name: 'Hiring' }, false],
    ['a trailing blank', { name: 'Daily Update ' }, true],
    ['a no-break space', { name: 'Daily\u00a0Update' }, true],
    ['a zero-width space', { name: 'Daily Up\u200bdate' }, true],
    ['a Cyrillic letter', { name: 'D\u0430ily Update' }, true],
    ['a Greek letter', { name: 'Des\u03b9gn' }, true],
    ['full-width letters', { name: '\uff24\uff45\uff53\uff49\uff47\uff4e' }, true],
    ['the channel itself with a blank more', { id: 'design', name: ' Design' }, false],
    ['a name that only looks near', { name: 'Designs' }, false],
  ])('%s: duplicate %s', (_, label, duplicate) => {
    expect(isDuplicateLabelName({ organizationId: ORG, ...label }, labels)).toBe(duplicate);
  });

  it.each([
    ['', 'create', false],
    ['   ', 'create', false],
    ['   ', 'edit', true],
    ['', 'edit', false],
    ['Ops', 'create', true],
    ['\u200b\u00a0', 'create', false],
  ] as const)('%j on the %s page: accepted %s', (name, page, accepted) => {
    expect(labelNameAccepted(name, page)).toBe(accepted);
  });
});

// The service refuses a name by the same rule; the form's check must agree with it.
describe('the channel name rule matches the service', () => {
  const names = [
    'Daily Update',
    '  Daily\u00a0\u00a0Update\u200b ',
    'D\u0430ily Upd\u0430te',
    '\uff24\uff41\uff49\uff4c\uff59 \uff35\uff50\uff44\uff41\uff54\uff45',
    '\u0420roduct \u0392oard',
    'Caf\u00e9',
    'Cafe\u0301',
    'Stra\u00dfe',
    '\u2160 plan',
    '\u{1d400}bc',
    'ﬁle',
    'Москва',
    '\u00ad\u2060',
  ];
  it.each(names)('%j', (name) => {
    expect([webNameKey(name), webTrimmedName(name)]).toEqual([serviceNameKey(name), serviceTrimmedName(name)]);
  });
  // The service builds from the same module (its build copies contract/ into its sources).
  it('is the one the service refuses names by', () => {
    const service = readFileSync(join(__dirname, '../../../emulators/functions/src/framework/names.ts'), 'utf8');
    expect(service).toMatch(/export \{ nameKey, trimmedName \} from "\.\.\/contract\/channel-name";/);
  });
});

describe('the channel library', () => {
  const all = labelTemplates.flatMap((theme) => theme.templates);

  it('holds 27 templates in 9 themes, each document a bold heading and a list per section', () => {
    expect(labelTemplates).toHaveLength(9);
    expect(all).toHaveLength(27);
    for (const { name, template } of all) {
      const nodes = template.content ?? [];
      nodes.forEach((node, index) => {
        if (index % 2 === 0) expect(node.content?.[0]?.marks, name).toEqual([{ type: 'bold' }]);
        else expect(['bulletList', 'orderedList'], name).toContain(node.type);
      });
      const lists = nodes.filter((_, index) => index % 2 === 1);
      if (name === 'OKRs') expect(lists.map((list) => list.type)).toEqual(['orderedList', 'bulletList']);
      else if (name === 'Daily Update') expect(lists.map((list) => list.type)).toEqual(Array(3).fill('bulletList'));
      else
        expect(
          lists.map((list) => list.type),
          name,
        ).toEqual(['bulletList']);
      for (const item of lists.flatMap((list) => list.content ?? [])) {
        expect(item.content?.[0]?.content?.[0]?.text, name).toMatch(/(: |^\.\.\.)$/);
      }
    }
  });

  it('makes non-recurrent channels from exactly the four templates with period 0', () => {
    expect(all.filter((template) => template.period === 0).map((template) => template.name)).toEqual([
      'New Hires',
      'Investment Requests',
      'Best Practices',
      'Training Materials',
    ]);
  });

  it('finds a template through its address and a blank channel for "default" or an unknown name', () => {
    expect(getLabelTemplate(decodeURIComponent(encodeURIComponent('Ideas & Experiments')))?.emoji).toBe('💡');
    expect(getLabelTemplate('default')).toBeUndefined();
    expect(getLabelTemplate('okrs')).toBeUndefined();
  });

  it('a channel from a template carries its fields and the template on, but no emoji', () => {
    const template = getLabelTemplate('OKRs')!;
    const label = labelFromTemplate(template, getDefaultLabel(UID, ORG));
    expect(label).toMatchObject({
      name: 'OKRs',
      period: 90,
      templateTitle: 'Q{Q} {YYYY} OKRs Update',
      templateEnabled: true,
      visibility: 'organization',
      ownerId: UID,
      members: [UID],
      organizationId: ORG,
    });
    expect(label).not.toHaveProperty('emoji');
  });
});

describe('a stored channel in the edit form', () => {
  const document = getLabelTemplate('OKRs')!.template;

  it.each([
    ['a document', document, document],
    ['the document as JSON text', JSON.stringify(document), document],
    ['no template', '', ''],
    ['a missing template', undefined, ''],
  ])('reads %s as its template', (_, template, expected) => {
    const record = channelRecordOf({ id: 'okrs', name: 'OKRs', template }, UID, ORG);
    expect(record.template).toEqual(expected);
    expect(record).toMatchObject({ period: 0, visibility: 'organization', members: [], organizationId: ORG });
  });
});

describe('a new entry from a channel', () => {
  const document = getLabelTemplate('Team Wins')!.template;

  it.each([
    [
      'the document, as the service stores it',
      { templateEnabled: true, template: labelForUpsert({ template: document }).template },
      'Team Win: {title}',
      document,
    ],
    ['the document itself', { templateEnabled: true, template: document }, 'Team Win: {title}', document],
    ['the template switched off', { templateEnabled: false, template: document }, '', ''],
    ['no template', { templateEnabled: true, template: '' }, 'Team Win: {title}', ''],
  ])('from %s', (_, fields, title, content) => {
    const entry = sanitizeLabelTemplateForWidget({ id: 'wins', templateTitle: 'Team Win: {title}', ...fields });
    expect(entry).toMatchObject({ id: null, title, content, attributes: { label: 'wins' }, isLabelNote: true });
  });
});

describe('saving a channel', () => {
  it('sends the template as JSON text, adds the reply to the store, and leaves the store alone on failure', async () => {
    useDailyAppState().value.actual = { activeOrganization: { id: ORG }, labels: [] };
    const daily = createDaily();
    const client = heldCallables();
    const label = labelFromTemplate(getLabelTemplate('Learnings')!, getDefaultLabel(UID, ORG));

    const saving = saveLabel(label, daily, async () => client);
    await flush();
    const sent = client.requests[0]!.data.label as { template: unknown };
    expect(typeof sent.template).toBe('string');
    expect(JSON.parse(sent.template as string)).toEqual(label.template);
    client.requests[0]!.resolve({ ...sent, id: 'learn' });
    expect(await saving).toMatchObject({ success: true, data: { id: 'learn' } });
    expect(daily.labels.value.map((channel) => channel.id)).toContain('learn');

    const failing = saveLabel({ ...label, name: 'Other' }, daily, async () => client);
    await flush();
    client.requests[1]!.reject(new Error('internal'));
    expect(await failing).toMatchObject({ success: false });
    expect(daily.labels.value.filter((channel) => channel.name === 'Other')).toEqual([]);
  });
});

describe('what a failed save says', () => {
  it.each([
    [
      'a name the service finds taken',
      Object.assign(new Error('taken'), { code: 'functions/already-exists' }),
      'label.duplicateName',
    ],
    [
      'a refusal of another kind',
      Object.assign(new Error('no'), { code: 'functions/permission-denied' }),
      'label.saveFailed',
    ],
    ['a failure without a code', new Error('offline'), 'label.saveFailed'],
  ])('%s', (_, error, key) => {
    expect(saveFailureMessage(error)).toBe(key);
  });
});

describe('members and visibility', () => {
  it.each([
    ['the owner', UID, true],
    ['another member', 'someone-else', false],
    ['nobody signed in', undefined, false],
  ])('are offered to %s', (_, uid, offered) => {
    expect(mayRegroup(getDefaultLabel(UID, ORG), uid)).toBe(offered);
  });
});

describe('own entries by channel', () => {
  const at = (seconds: number) => ({ _seconds: seconds, _nanoseconds: 0 });
  const entries = [
    { id: 'old', ownerId: UID, createdAt: at(1), attributes: { label: 'design' } },
    { id: 'new', ownerId: UID, createdAt: at(9), attributes: { label: 'design' } },
    { id: 'theirs', ownerId: 'u2', createdAt: at(5), attributes: { label: 'design' } },
    { id: 'theirs-only', ownerId: 'u2', createdAt: at(5), attributes: { label: 'daily-update' } },
    { id: 'loose', ownerId: UID, createdAt: at(3), attributes: {} },
  ];

  it('groups the user own entries newest first and skips entries without a channel', () => {
    const groups = entriesByLabel(entries, UID);
    expect([...groups.keys()]).toEqual(['design']);
    expect(groups.get('design')!.map((entry) => entry.id)).toEqual(['new', 'old']);
  });

  it.each([
    ['a channel with own entries', 'Design', 'new'],
    ['a name in another letter case', 'design', undefined],
    ['a name no channel has', 'Nowhere', undefined],
    ['a channel with only others entries', 'Daily Update', undefined],
  ])('the previous entry of %s', (_, name, id) => {
    const entry = lastEntryForLabel(labels, entries, UID, name);
    expect((entry as { id?: string }).id).toBe(id);
    if (id === undefined) expect(entry).toEqual({});
  });
});

describe('the last-viewed mark', () => {
  it('writes each channel once at a time, locally first, as seconds and nanoseconds, and clears the write on failure', async () => {
    vi.useFakeTimers();
    try {
      useDailyAppState().value.actual = { activeOrganization: { id: ORG }, dailyProfile: {} };
      const daily = createDaily();
      const client = heldCallables();
      const { updateLabelLastViewed } = useLabelLastViewed(daily, async () => client);
      const sentStates = () =>
        client.requests.map(
          (request) => (request.data.attributes as { labelsState: Record<string, unknown> }).labelsState,
        );
      const settle = () => vi.advanceTimersByTimeAsync(100);

      updateLabelLastViewed('design');
      await settle();
      expect(client.requests[0]!.data).toMatchObject({ type: 'PROFILE_UPDATE', setOrganizationId: ORG });
      const [first] = sentStates();
      expect(first).toEqual({
        design: { lastViewed: { seconds: expect.any(Number), nanoseconds: expect.any(Number) } },
      });
      // The local mark is there before the service answers.
      expect(daily.dailyProfileLabels.value.design).toEqual(first!.design);

      // In flight: a second request for the same channel is skipped; another channel is not held back.
      updateLabelLastViewed('design');
      updateLabelLastViewed('ops');
      await settle();
      expect(sentStates().map(Object.keys)).toEqual([['design'], ['ops']]);

      // A failed write keeps the local mark and lets the next request through.
      client.requests[0]!.reject(new Error('unavailable'));
      await settle();
      expect(daily.dailyProfileLabels.value.design).toEqual(first!.design);
      updateLabelLastViewed('design');
      await settle();
      expect(sentStates().map(Object.keys)).toEqual([['design'], ['ops'], ['design']]);
    } finally {
      vi.useRealTimers();
    }
  });
});
