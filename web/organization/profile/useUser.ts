// The member's own settings and account: the per-device user settings, the profile and the account
// requests that the other screens use.
import { APP_NAME, sendAction, type CallableClient } from '../../core/gateway/callables';
import { entriesClient } from '../../core/gateway/callable-client';
import { useDaily } from '../../core/store/useDaily';
import { startUserSettings, useUserSettings } from '../../entries/composables/user-settings';

export type DeletionAction = 'create' | 'delete';

export function useUser(client: () => Promise<CallableClient> = entriesClient) {
  const daily = useDaily();
  startUserSettings();

  async function updateDailyProfile(attributes: Record<string, unknown>) {
    const reply = await sendAction(await client(), 'dailyInit', 'PROFILE_UPDATE', {
      setOrganizationId: daily.activeOrganizationId.value,
      attributes,
    });
    const profile = reply.dailyProfile;
    if (profile) daily.state.value.actual.dailyProfile = profile;
    return reply;
  }

  return {
    userSettings: useUserSettings(),
    updateDailyProfile,
    fetchDeletionStatus: async () => sendAction(await client(), 'dailyUser', 'DELETE_USER_STATUS'),
    requestDeletion: async (action: DeletionAction = 'create', feedback = '') =>
      sendAction(await client(), 'dailyUser', 'DELETE_USER_REQUEST', {
        action,
        feedback,
      }),
    notifyUserRegistration: async () =>
      sendAction(await client(), 'dailyUser', 'NOTIFY_USER_REGISTRATION', { appName: APP_NAME.OSTRELLE }),
    updateUserInAppReview: async (data: Record<string, unknown>): Promise<boolean> => {
      try {
        await sendAction(await client(), 'dailyUser', 'UPDATE_USER_IN_APP_REVIEW', data);
        return true;
      } catch {
        return false;
      }
    },
    dailyUserFn: async (data: Record<string, unknown>) => (await client()).call('dailyUser', data),
  };
}
