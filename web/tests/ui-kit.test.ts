import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from 'vue-i18n';
import en from '../core/messages/en';
import { SIGN_IN_ERROR_TEXTS, signInErrorText } from '../app/auth/error-texts';
import { linkPendingCredential } from '../app/auth/pending-credential';
import { encodeQuery } from '../core/routes/names';
import CSearchInput from '../core/ui/CSearchInput.vue';
import UserAvatar from '../core/ui/UserAvatar.vue';
import { formattingLocale } from '../core/ui/locale';
import { nameColorPair } from '../core/ui/name-colors';

// Written straight from the rule, independently of the module: Java's String.hashCode, then HSL.
function referencePair(name: string) {
  let hash = 0;
  for (const unit of Array.from({ length: name.length }, (_, i) => name.charCodeAt(i))) {
    hash = Number(BigInt.asIntN(32, BigInt(hash) * 31n + BigInt(unit)));
  }
  const hue = Math.abs(hash) % 360;
  const hsl = (s: number, l: number) => {
    const a = s * Math.min(l, 1 - l);
    return [0, 8, 4].map((n) => {
      const k = (n + hue / 30) % 12;
      return Math.round((l - a * Math.max(Math.min(k - 3, 9 - k, 1), -1)) * 255);
    });
  };
  return { background: hsl(0.7, 0.5), text: hsl(0.9, 0.8) };
}

describe('nameColorPair', () => {
  it('gives hue 0 for the empty name', () => {
    expect(nameColorPair('')).toEqual({
      background: 'rgba(217, 38, 38, 0.15)',
      text: 'rgba(250, 158, 158, 1)',
      backgroundDark: 'rgba(217, 38, 38, 0.15)',
      textDark: 'rgba(250, 158, 158, 1)',
    });
  });

  it.each([
    [
      'a long name that overflows 32 bits many times',
      'Quarterly planning and retrospective notes for the platform team'.repeat(4),
    ],
    ['an emoji name (surrogate pairs)', '🚀 Launch 👩‍💻'],
    ['a name whose hash is negative before the absolute value', 'polygenelubricants'],
  ])('matches the rule for %s, with the alphas given', (_label, name) => {
    const expected = referencePair(name);
    const pair = nameColorPair(name, 0.3, 0.9);
    expect(pair.background).toBe(`rgba(${expected.background.join(', ')}, 0.3)`);
    expect(pair.text).toBe(`rgba(${expected.text.join(', ')}, 0.9)`);
    expect(pair.backgroundDark).toBe(`rgba(${expected.background.join(', ')}, 0.15)`);
    expect(pair.textDark).toBe(`rgba(${expected.text.join(', ')}, 1)`);
  });
});

describe('formattingLocale', () => {
  it.each([
    ['C', 'en'],
    ['C.UTF-8', 'en'],
    ['POSIX', 'en'],
    ['', 'en'],
    ['de-DE', 'de-DE'],
    ['en-GB', 'en-GB'],
  ])('reads the browser language %j as %j, which every formatter takes', (language, expected) => {
    const locale = formattingLocale(language);
    expect(locale).toBe(expected);
    expect(() => new Date(0).toLocaleDateString(locale, { weekday: 'short' })).not.toThrow();
    expect(() => (1234.5).toLocaleString(locale)).not.toThrow();
  });
});

describe('CSearchInput', () => {
  afterEach(() => vi.useRealTimers());

  it('emits one search 300 ms after the last key, and Enter sends the settled value', async () => {
    vi.useFakeTimers();
    const wrapper = mount(CSearchInput);
    const input = wrapper.find('input');
    for (const text of ['a', 'ab', 'abc']) {
      await input.setValue(text);
      vi.advanceTimersByTime(100);
    }
    expect(wrapper.emitted('search')).toBeUndefined();
    vi.advanceTimersByTime(199);
    await wrapper.vm.$nextTick();
    expect(wrapper.emitted('search')).toBeUndefined();
    vi.advanceTimersByTime(1);
    await wrapper.vm.$nextTick();
    expect(wrapper.emitted('search')).toEqual([['abc']]);
    await input.setValue('abcd');
    await input.trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('keydown:enter')).toEqual([['abc']]);
    expect(wrapper.find('input').attributes('placeholder')).toBe('Search');
  });
});

describe('UserAvatar', () => {
  it.each([
    [{ photoUrl: 'https://a/1.png', photoURL: 'https://a/2.png' }, 'https://a/1.png'],
    [{ photoURL: 'https://a/2.png' }, 'https://a/2.png'],
  ])('shows the picture field that is set first', (user, src) => {
    const img = mount(UserAvatar, { props: { user } }).get('[data-testid="avatar-picture"]');
    expect(img.attributes('src')).toBe(src);
    expect(img.attributes('referrerpolicy')).toBe('no-referrer');
  });

  it('falls back to the default picture and shows the offline dot only when asked', () => {
    const offline = mount(UserAvatar, { props: { user: { displayName: 'N' }, isOnline: false } });
    expect(offline.find('[data-testid="avatar-default"]').exists()).toBe(true);
    expect(offline.get('[data-testid="avatar-status"]').classes()).toContain('bg-dust');
    expect(mount(UserAvatar).find('[data-testid="avatar-status"]').exists()).toBe(false);
  });
});

const READ_KEYS: string[] = [
  'general.defaultAlertWarning',
  'general.toastAlertWarning',
  'date.today',
  'organization-switch.spaces',
  'organization-switch.createButton',
  'comments.modalTitle',
  'comments.replyTo',
  'comments.emptyInfo',
  'comments.deletedComment',
  'comments.cancelEdit',
  'comments.saveEdit',
  'comments.inputPlaceholder',
  'comments.actions.edit',
  'comments.actions.reply',
  'comments.actions.copy',
  'comments.actions.delete',
  'entry.typeNote',
  'entry.saving',
  'entry.dailySummary',
  'entry.unavailableNote',
  'entry.setMood',
  'entry.missingMood',
  'entry.moodQuestion',
  'entry.workingHours',
  'entry.saveMoodButton',
  'entry.taskDescription',
  'unsavedChangesModal.save',
  'unsavedChangesModal.continue',
  'unsavedChangesModal.discard',
  'label.addButton',
  'label.editButton',
  'label.createTitle',
  'label.createButton',
  'label.form.recurrentLabel',
  'label.form.recurrentHelpMessage',
  'label.form.customLabel',
  'label.form.templateLabel',
  'label.form.templateTitlePlaceholder',
  'label.form.templateHelpMessage',
  'label.form.contentPlaceholder',
  'label.form.membersLabel',
  'label.form.membersHelpMessage',
  'label.form.visibilityLabel',
  'label.form.visibilityHelpMessage',
  'label.form.visibilityPrivate',
  'label.form.visibilityOrganization',
  'invitation.title',
  'invitation.expired',
  'invitation.invitationLoading',
  'invitation.joinButton',
  'invitation.referrerLabel',
  'invitation.orgToJoin',
  'invitation.createOrganizationButton',
  'invitation.joinLoading',
  'organization.settingsModal.title',
  'organization.settingsModal.createButton',
  'organization.settingsModal.updateButton',
  'organization.settingsModal.uploadImageButton',
  'organization.settingsModal.nameLabel',
  'organization.settingsModal.namePlaceholder',
  'organization.settingsModal.nameDescription',
  'organization.settingsModal.timezoneLabel',
  'organization.settingsModal.timezoneDescription',
  'organization.settingsModal.timezoneSelectLabel',
  'organization.settingsModal.timezonePlaceholder',
  'organization.settingsModal.visionLabel',
  'organization.settingsModal.visionDescription',
  'organization.settingsModal.visionPlaceholder',
  'organization.settingsModal.valuesLabel',
  'organization.settingsModal.valuesDescription',
  'organization.settingsModal.valuesPlaceholder',
  'organization.settingsModal.goalsLabel',
  'organization.settingsModal.goalPlaceholder',
  'organization.settingsModal.addGoalButton',
  'organization.settingsModal.archiveTeamButton',
  'organization.settingsModal.manageTeam',
  'organization.settingsModal.archivedTeamsLabel',
  'organization.settingsModal.archivedTeamsDescription',
  'organization.settingsModal.restoreTeamButton',
  'organization.activityPanel.streaksTitle',
  'organization.activityPanel.noTeamMembers',
  'organization.activityPanel.participationTitle',
  'organization.activityPanel.participationReport',
  'organization.activityPanel.currentLevel',
  'organization.activityPanel.stayOnTrackDay',
  'organization.activityPanel.stayOnTrackDays',
  'organization.activityPanel.stayOnTrackNextLevel',
  'organization.activityPanel.reachedGoldLevel',
  'organization.activityPanel.keepOnTrack',
  'organization.activityPanel.keepOnTrackEmphasis',
  'team.membersModal.title',
  'user.inviteButton',
  'user.inviteModal.title',
  'user.inviteModal.description',
  'user.inviteModal.pendingState',
  'user.inviteModal.codeExpiration',
  'user.inviteModal.copyCodeButton',
  'me.aboutMeLabel',
  'me.saveButton',
  'me.membersLabel',
  'me.logoutButton',
  'me.mySettingslabel',
  'me.dailyNotesLabel',
  'me.trackMoodToggle',
  'me.trackHoursToggle',
  'me.taskListToggle',
  'me.aiSettingsToggle',
  'me.slackSettings',
  'me.teamSettings',
  'me.theme',
  'me.markdownSnapshot',
  'me.questionSuggestionsToggle',
  'me.personalInsightToggle',
  'me.nameLabel',
  'me.roleLabel',
  'me.dataManagement',
  'me.requestDeleteAccount',
  'me.requestDeleteFeedback',
  'me.removeRequestDeleteAccount',
  'me.requestDeleteAccountTitle',
  'me.requestDeleteAccountDescription',
  'me.requestDeleteAccountDescriptionWill',
  'notification.inboxTitle',
  'notification.noNotifiactions',
  'notification.enableCta.title',
  'notification.enableCta.subTitle',
  'notification.enableCta.benefitOne',
  'notification.enableCta.benefitTwo',
  'notification.enableCta.benefitThree',
  'notification.skipButton',
  'notification.enableButton',
  'notification.pages.reportTitle',
  'notification.pages.postTitle',
  'notification.pages.loadingPost',
  'tasks.tag.label',
  'tasks.tag.noTags',
  'tasks.dueDate.label',
  'tasks.dueDate.noDueDate',
  'tasks.priorities.myPriorities',
  'tasks.priorities.teamPriorities',
  'tasks.assignee.label',
  'tasks.assignee.noAssignee',
  'tasks.status.label',
  'tasks.status.completed',
  'tasks.status.inProgress',
  'tasks.status.toDo',
  'tasks.status.backlog',
  'tasks.priority.label',
  'tasks.priority.noPriority',
  'tasks.propertiesLabel',
  'tasks.allTasksButton',
  'tasks.myTasks',
  'tasks.teamTasks',
  'tasks.openTaskButton',
  'tasks.loadMoreButton',
  'tasks.dragAndDrop',
  'tasks.noFilteredTasks',
  'tasks.noTeamTasks',
  'tasks.noTodaysTasks',
  'tasks.taskSaved',
  'ai.interactiveElements.tasksSelect.confirmButton',
  'ai.interactiveElements.tasksSelect.cancelButton',
];

describe('message catalogue', () => {
  const i18n = createI18n({ legacy: false, locale: 'en', messages: { en }, missingWarn: false, fallbackWarn: false });
  const t = i18n.global.t;

  it('holds every key the screens read, with a text', () => {
    expect(READ_KEYS).toHaveLength(162);
    const missing = READ_KEYS.filter((key) => !i18n.global.te(key));
    expect(missing).toEqual([]);
  });

  it.each([
    [
      'organization.activityPanel.participationReport',
      { reportedCount: 3, totalMembers: 7 },
      'Reported: 3 out of 7 people',
    ],
    ['tasks.noFilteredTasks', { query: 'a b' }, "Seems like there are no tasks like 'a b'"],
    ['organization.activityPanel.currentLevel', { currentLevel: 'Gold' }, 'You are in Gold level. '],
    ['organization.activityPanel.stayOnTrackNextLevel', { nextLevel: 'Gold' }, ' to reach Gold level!'],
    ['user.inviteModal.codeExpiration', {}, 'Link will expire at: '],
    ['me.requestDeleteAccountDescriptionWill', {}, 'Your account is scheduled for deletion on: '],
    [
      'organization.settingsModal.valuesPlaceholder',
      {},
      'e.g.  Innovation: Seek new solutions. Sustainability: Prioritize long-term impact...',
    ],
    ['notification.noNotifiactions', {}, 'No notifications'],
    ['me.mySettingslabel', {}, 'My Settings'],
    ['general.defaultAlertWarning', {}, 'Sorry! Something went wrong.'],
  ])('%s reads exactly', (key, values, text) => {
    expect(t(key, values)).toBe(text);
  });

  it('gives the key itself for a missing key', () => {
    expect(t('nothing.here')).toBe('nothing.here');
  });
});

describe('sign-in helpers', () => {
  it('maps the ten error codes and falls back to the generic text', () => {
    expect(Object.keys(SIGN_IN_ERROR_TEXTS)).toHaveLength(10);
    expect(signInErrorText({ code: 'auth/wrong-password' })).toBe(
      'Incorrect password. Please try again or reset your password.',
    );
    expect(signInErrorText({ code: 'auth/other' })).toBe('Sorry! Something went wrong. Please try again.');
    expect(signInErrorText(null)).toBe('Sorry! Something went wrong. Please try again.');
  });

  it.each([
    ['the same e-mail, any case', 'Ada@Example.test', 'ada@example.test', 1],
    ['another e-mail', 'eve@example.test', 'ada@example.test', 0],
    ['no e-mail from the provider', 'ada@example.test', null, 0],
  ])('links a pending credential only to its own account: %s', async (_label, userEmail, providerEmail, links) => {
    const link = vi.fn(() => Promise.resolve({} as never));
    const user = { email: userEmail } as never;
    await linkPendingCredential(user, { credential: {} as never, email: providerEmail }, link);
    expect(link).toHaveBeenCalledTimes(links);
  });

  it('encodes short-link queries as key=value pairs with %20 for spaces', () => {
    expect(encodeQuery({ x: '1', y: 'a b', 'k&': ['1', '2'], bare: null })).toBe('x=1&y=a%20b&k%26=1&k%26=2&bare');
  });
});
