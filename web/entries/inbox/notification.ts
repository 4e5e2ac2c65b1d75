// A notification from the service and where tapping it leads.

export interface AppNotification {
  id: string;
  type: 'reaction' | 'comment' | 'task' | 'report' | 'organization' | string;
  resourceId: string;
  resourceType?: 'widget' | 'comment' | string;
  organizationId: string;
  fromUid?: string;
  title?: string;
  createdAt?: { _seconds: number };
}

export interface NotificationRouting {
  push: (path: string) => unknown;
  /** The comment's record, or null when it no longer exists. */
  getComment: (commentId: string) => Promise<{ resourceId?: string } | null>;
  /** Opens the task modal for this task id (from the store, else loaded). */
  openTask: (taskId: string) => Promise<unknown>;
}

const encoded = (id: string) => encodeURIComponent(id);

/** False for a notification without a destination, else true once it has been followed. */
export async function handleNotification(
  notification: AppNotification,
  routing: NotificationRouting,
): Promise<boolean> {
  const org = `/${encoded(notification.organizationId)}/app`;
  const id = notification.resourceId;
  switch (notification.type) {
    case 'comment':
      await routing.push(`${org}/timeline/${encoded(id)}?comments=true`);
      return true;
    case 'reaction':
      if (notification.resourceType === 'comment') {
        const comment = await routing.getComment(id);
        if (comment?.resourceId) await routing.push(`${org}/timeline/${encoded(comment.resourceId)}?comments=true`);
        return true;
      }
      await routing.push(`${org}/timeline/${encoded(id)}`);
      return true;
    case 'task':
      await routing.openTask(id);
      return true;
    case 'report':
      await routing.push(`${org}/my-day/report/${encoded(id)}`);
      return true;
    default:
      return false;
  }
}

/** The sender's name in bold is drawn by the row; this is what follows it. */
export const notificationText = (notification: AppNotification) => String(notification.title ?? '').toLowerCase();

const ID_CHARACTERS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';

export function bellElementId(random: () => number = Math.random): string {
  let suffix = '';
  for (let i = 0; i < 10; i += 1) suffix += ID_CHARACTERS[Math.floor(random() * ID_CHARACTERS.length)];
  return `notifications-modal-${suffix}`;
}
