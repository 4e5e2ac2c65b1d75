// Offering an invitation when the service hands none out: nothing is offered and the user is told, once.
import { afterEach, describe, expect, it } from 'vitest';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import { INVITATION_FAILED, useInvitations } from '../../organization/useInvitations';
import { useDailyAppState } from '../../core/store/initialize';
import { answeringClient } from '../tasks/helpers';

const toastTexts = () =>
  [...document.querySelectorAll('ion-toast')].map(
    (toast) => toast.getAttribute('message') ?? (toast as HTMLElement & { message?: string }).message,
  );

describe('openInvitationModal', () => {
  afterEach(() => {
    useCallableClientForTests(null);
    document.body.innerHTML = '';
  });

  it.each([
    ['an empty list', () => Promise.resolve({ invitations: [] }), [INVITATION_FAILED]],
    ['no reply', () => Promise.resolve(null), [INVITATION_FAILED]],
    // One failure is told once.
    ['a failed call', () => Promise.reject(new Error('internal')), [INVITATION_FAILED]],
  ])('offers nothing after %s and says so once', async (_, answer, messages) => {
    useDailyAppState().value = { initialized: true, lastRefreshAt: 1, actual: { activeOrganization: { id: 'org-7' } } };
    const requests = answeringClient(answer);
    expect(await useInvitations().openInvitationModal()).toBe(false);
    expect(requests).toEqual([
      { name: 'dailyInvitation', data: { type: 'INVITATION_CREATE', organizationId: 'org-7', force: false } },
    ]);
    expect(toastTexts()).toEqual(messages);
  });
});
